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
CREATE INDEX TransferredItem_jobGroupInfoId ON TransferredItem (jobGroupInfoId);
