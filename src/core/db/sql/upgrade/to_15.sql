-- The files of a job group are found by their group: without an index every
-- look-up of one group's files read the whole table.
CREATE INDEX IF NOT EXISTS TransferredItem_jobGroupInfoId ON TransferredItem (jobGroupInfoId);
