-- Jobs saved before jobs belonged to connections go to the built-in one.
ALTER TABLE job ADD COLUMN connectionName TEXT;
UPDATE job SET connectionName = :migrationConnectionName WHERE connectionName IS NULL;
