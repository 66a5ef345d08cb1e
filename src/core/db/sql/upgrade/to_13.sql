-- A run keeps which rclone it was given to: the program's own rclone (a fixed
-- word, its port changes from start to start) or the address of the server
-- it connected to. Its row is decided only against that rclone. Runs stored
-- before have none.
ALTER TABLE history ADD COLUMN rcloneServer TEXT;
