CREATE TABLE history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    jobId INTEGER,
    startTime TEXT,
    elapsedTime INTEGER,
    status TEXT,
    numFiles INTEGER,
    numBytes INTEGER,
    executionType INTEGER,
    failureDetails TEXT,
    rcloneGroup TEXT,
    rcloneServer TEXT
);
