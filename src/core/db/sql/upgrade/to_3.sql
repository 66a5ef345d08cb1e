ALTER TABLE job ADD COLUMN isChildJob TEXT;
ALTER TABLE job ADD COLUMN parentId TEXT;
UPDATE job SET isChildJob = 'false' WHERE isChildJob IS NULL;
UPDATE job SET parentId = NULL WHERE parentId IS NULL;
