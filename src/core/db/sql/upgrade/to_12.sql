-- A run keeps the statistics group the program gave its rclone job, by which
-- the job is found again (after an unanswered start, a restart or a quit).
-- Runs stored before have none: such a run is never matched to a job.
ALTER TABLE history ADD COLUMN rcloneGroup TEXT;
