/*
 * Decides whether a data directory's embedded database lies on a network file system. The
 * directory's file-system type comes from a replaceable look-up and is compared with fixed lists
 * of network and FUSE types. The look-up is held in one function-local static, so a replacement
 * applies to every later call.
 */
#include "NetworkFileSystem.h"

#include "ServerConfig.h"

#include <QStorageInfo>

namespace {

QString RealFileSystemType(const QString& path)
{
    const QStorageInfo storage(path);
    // An invalid path gives an empty type, which no list holds, so it counts as local.
    return storage.isValid() ? QString::fromLatin1(storage.fileSystemType()) : QString();
}

FileSystemTypeFunction& TypeFunction()
{
    static FileSystemTypeFunction function = RealFileSystemType;
    return function;
}

} // namespace

void SetFileSystemTypeFunction(FileSystemTypeFunction function)
{
    // An empty function would throw std::bad_function_call when called, so the real look-up is put
    // back instead.
    TypeFunction() = function ? std::move(function) : FileSystemTypeFunction(RealFileSystemType);
}

bool IsNetworkFileSystem(const QString& type)
{
    static const QStringList network = {
        QStringLiteral("nfs"),   QStringLiteral("nfs4"),  QStringLiteral("cifs"),   QStringLiteral("smb3"),
        QStringLiteral("smbfs"), QStringLiteral("9p"),    QStringLiteral("afs"),    QStringLiteral("ceph"),
        QStringLiteral("ncpfs"), QStringLiteral("coda"),  QStringLiteral("davfs"),  QStringLiteral("glusterfs"),
        QStringLiteral("lustre"), QStringLiteral("gfs2"), QStringLiteral("ocfs2"),
    };
    // Of the user-space file systems those that reach another machine.
    static const QStringList networkFuse = {
        QStringLiteral("fuse.sshfs"), QStringLiteral("fuse.glusterfs"), QStringLiteral("fuse.rclone"),
        QStringLiteral("fuse.davfs2"), QStringLiteral("fuse.s3fs"), QStringLiteral("fuse.cephfs"),
    };
    // Lower-cased first: "NFS4" matches "nfs4".
    const QString t = type.toLower();
    return network.contains(t) || networkFuse.contains(t);
}

QString EmbeddedDatabaseNetworkFileSystem(const QString& dir)
{
    // A server directory returns empty without any look-up.
    if (dir.isEmpty() || HasServerConfig(dir))
        return {};
    const QString type = TypeFunction()(dir);
    return IsNetworkFileSystem(type) ? type : QString();
}
