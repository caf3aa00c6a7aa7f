#pragma once
// Whether a data directory's embedded database lies on a network file system. Its write-ahead
// log works through shared memory of one machine: workstations on several machines would
// damage the database there, and need the database server instead.
#include <QString>

#include <functional>

// Type of the file system holding a path as the mount table names it ("ext4", "nfs4",
// "fuse.sshfs"); empty when unknown.
using FileSystemTypeFunction = std::function<QString(const QString& path)>;
// Replaces the look-up (tests); an empty function restores the real one.
void SetFileSystemTypeFunction(FileSystemTypeFunction function);
bool IsNetworkFileSystem(const QString& type);
// The network file system type the directory's embedded database lies on; empty when it lies
// on a local disk or the directory names a database server.
QString EmbeddedDatabaseNetworkFileSystem(const QString& dir);
