CREATE TABLE job (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    title TEXT,
    type INTEGER,
    lastUpdated TEXT,
    lastExecution TEXT,
    created TEXT,
    srcRemote TEXT,
    srcPath TEXT,
    dstRemote TEXT,
    dstPath TEXT,
    configJson TEXT,
    anotherAddTargetList TEXT,
    isChildJob TEXT,
    parentId TEXT,
    connectionName TEXT
);
