CREATE TABLE JobGroupInfo (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sessionId TEXT NOT NULL,
    jobGroupIdString TEXT NOT NULL,
    srcRemote TEXT,
    srcPath TEXT,
    dstRemote TEXT,
    dstPath TEXT,
    jobGroupType TEXT,
    startTime TEXT NOT NULL,
    totalBytes INTEGER DEFAULT 0,
    transfers INTEGER DEFAULT 0,
    totalTransfers INTEGER DEFAULT 0,
    transferTime REAL DEFAULT 0.0,
    errors INTEGER DEFAULT 0,
    visible INTEGER DEFAULT 1,
    UNIQUE (sessionId, jobGroupIdString)
);
