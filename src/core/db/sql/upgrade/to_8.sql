CREATE TABLE JobGroupInfo (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sessionId TEXT NOT NULL,
    jobGroupIdString TEXT UNIQUE NOT NULL,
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
    visible INTEGER DEFAULT 1
);
CREATE TABLE TransferredItem (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    jobGroupInfoId INTEGER NOT NULL,
    error TEXT,
    name TEXT,
    size INTEGER,
    bytes INTEGER,
    checked INTEGER,
    started_at TEXT,
    completed_at TEXT,
    original_group_field TEXT,
    FOREIGN KEY (jobGroupInfoId) REFERENCES JobGroupInfo (id) ON DELETE CASCADE
);
