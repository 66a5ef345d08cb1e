-- The built-in connection was renamed.
UPDATE job SET connectionName = :migrationConnectionName WHERE LOWER(connectionName) = 'internal rclone';
