-- The rank index: per board, the number of entries in each block of 2^20
-- sort keys (level 1) and of 2^10 sort keys (level 2). With board_scores (the
-- count of each score) the rank of any entry, and the entry at any rank, is a
-- sum over a few hundred rows, however many players share a score.
CREATE TABLE board_blocks (
    board TEXT NOT NULL,
    level INTEGER NOT NULL,
    block INTEGER NOT NULL,
    players INTEGER NOT NULL,
    PRIMARY KEY (board, level, block)
);
INSERT INTO board_blocks (board, level, block, players)
    SELECT board, 1, sort_key >> 20, COUNT(*) FROM board_entries GROUP BY board, sort_key >> 20;
INSERT INTO board_blocks (board, level, block, players)
    SELECT board, 2, sort_key >> 10, COUNT(*) FROM board_entries GROUP BY board, sort_key >> 10;

-- A committed write of each process's health probe (/readyz): a database
-- that takes no writes is not ready.
CREATE TABLE server_heartbeats (
    process TEXT PRIMARY KEY,
    beat_ms INTEGER NOT NULL
);
