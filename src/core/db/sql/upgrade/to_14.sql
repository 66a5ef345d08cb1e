-- A stored job group of a saved job's run keeps the statistics group the
-- program gave the run's rclone job (as history.rcloneGroup does): a run that
-- went on over a quit is one entry, which the next start completes. Groups
-- stored before have none.
ALTER TABLE JobGroupInfo ADD COLUMN rcloneGroup TEXT;
