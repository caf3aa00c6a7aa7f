#pragma once
// The disk side of the two user files: a lock that serialises every
// workstation's reads and writes, and a save of the pair that a crash at any
// point leaves either wholly old or wholly new.
//
// A save writes "usr.usv.neu" and "uri.usv.neu" to the disk, then the commit
// note "usv.commit" (sizes and SHA-256 of both), renames both files into
// place and removes the note. Whoever takes the lock next finishes a save
// whose note exists and discards the temporary files of one whose note does
// not, so no stray file outlives the next access.
#include <QByteArray>
#include <QString>

#include <functional>

namespace userfiles {

inline const QString kLockFileName = QStringLiteral("usr.lck");
inline const QString kCommitFileName = QStringLiteral("usv.commit");

// Exclusive lock on the user files of a data directory, held while the object
// lives; the system drops it when the process ends. Waits up to timeoutMs for
// another workstation, then raises EInOutError with a German message.
class TUserFileLock {
public:
    TUserFileLock(const QString& dir, int timeoutMs);
    ~TUserFileLock();
    TUserFileLock(const TUserFileLock&) = delete;
    TUserFileLock& operator=(const TUserFileLock&) = delete;

private:
    int m_fd = -1;
};

// Both files as they are on the disk.
struct TFilePair {
    QByteArray usr;
    QByteArray uri;
    bool haveUsr = false; // false: the file is missing
    bool haveUri = false;
};

// Under the lock: finishes or discards an interrupted save and removes stray
// temporary files. Raises EInOutError when a committed save cannot be finished.
void Recover(const QString& dir);
// Under the lock: reads both files; raises EInOutError when one exists but cannot be read.
TFilePair ReadPair(const QString& dir);
// Under the lock: replaces both files. Raises EInOutError with a German
// message; before the commit note is on the disk the old files stay as they
// were, after it the next Recover finishes the save.
void WritePair(const QString& dir, const TFilePair& pair);

// Test seam: called before every step of a save with the step's name
// ("open", "write", "sync", "close", "rename", "syncdir", "remove") and its
// file; a non-zero result fails the step with that errno value.
using TStepHook = std::function<int(const char* step, const QString& path)>;
void SetStepHook(TStepHook hook);

} // namespace userfiles
