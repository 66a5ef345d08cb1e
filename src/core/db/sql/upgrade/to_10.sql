-- A job group keeps the bytes it transferred and how its job ended. Groups
-- stored before were saved only once their job had ended: their result is
-- what their error count said then.
ALTER TABLE JobGroupInfo ADD COLUMN bytes INTEGER DEFAULT 0;
ALTER TABLE JobGroupInfo ADD COLUMN outcome TEXT;
ALTER TABLE JobGroupInfo ADD COLUMN failure TEXT;
UPDATE JobGroupInfo SET outcome = CASE WHEN errors > 0 THEN 'failed' ELSE 'success' END WHERE outcome IS NULL;
