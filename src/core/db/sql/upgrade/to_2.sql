ALTER TABLE job ADD COLUMN anotherAddTargetList TEXT;
UPDATE job SET anotherAddTargetList = '[]' WHERE anotherAddTargetList IS NULL;
