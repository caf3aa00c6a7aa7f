/*
 * Carries one fixed-size request and one fixed-size reply per local-socket connection between
 * processes of the same user. The client side, request, finds the socket in the folder from
 * socketDirectory, packs code, sender and area little-endian, writes them and reads back ReplySize
 * bytes under a single deadline. Server listens on a QLocalServer and drops peers whose
 * SO_PEERCRED uid differs from m_allowedUid. It waits until RequestSize bytes are buffered, passes
 * code, sender and area to the handler, then writes the answer and the changed area back and
 * disconnects. partnerId uses the same path lookup only to learn the listener's pid.
 */
#include "BlockIpc.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BlockIpc {

namespace {

// Both ends use little-endian, so the byte layout of request and reply does not depend on the
// host's byte order.
void putInt32(char* at, qint32 value) { qToLittleEndian<qint32>(value, at); }
qint32 getInt32(const char* at) { return qFromLittleEndian<qint32>(at); }

// Pads or truncates to exactly AreaSize bytes so the fixed offsets in request and reply hold: a
// 10-byte area gains 1010 zero bytes, and a 2000-byte area keeps only its first 1020.
QByteArray fittedArea(const QByteArray& area)
{
    QByteArray fitted = area.left(AreaSize);
    if (fitted.size() < AreaSize)
        fitted.append(QByteArray(AreaSize - fitted.size(), '\0'));
    return fitted;
}

// The socket classes' own texts are English.
QString listenErrorText(QAbstractSocket::SocketError error)
{
    // Only the listen failures named here get their own text; any other code falls back to a
    // message that carries its numeric value.
    switch (error) {
    case QAbstractSocket::AddressInUseError: return QStringLiteral("Die Adresse wird bereits benutzt.");
    case QAbstractSocket::SocketAccessError: return QStringLiteral("Zugriff verweigert.");
    case QAbstractSocket::SocketResourceError: return QStringLiteral("Nicht genügend Systemressourcen.");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("Der Name ist ungültig.");
    default: return QStringLiteral("Unbekannter Fehler (%1).").arg(int(error));
    }
}

} // namespace

QString socketDirectory(QString* error)
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR the folder goes under the temp dir with the uid in its name, so
    // users sharing that dir get separate folders.
    QString path = base.isEmpty() ? QDir::tempPath() + QStringLiteral("/hotel-ipc-%1").arg(::getuid())
                                  : base + QStringLiteral("/hotel-ipc");
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is accepted so an existing folder reaches the checks below; any other mkdir failure
    // ends here.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.").arg(path);
        return {};
    }
    // lstat: a symbolic link planted by someone else must not redirect the sockets
    struct stat st {};
    // Accepted only as a real directory owned by this user with no group or other permission bits;
    // a folder with a wider mode is refused, not changed.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0) {
        if (error)
            *error = QStringLiteral("\"%1\" ist kein Ordner, der nur diesem Benutzer gehört.").arg(path);
        return {};
    }
    return path;
}

QString socketPath(const QString& name)
{
    // The reason for an empty folder is dropped here; callers only see the empty path.
    const QString dir = socketDirectory();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + name;
}

std::optional<uint> peerUid(qintptr socketDescriptor)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0
        || len != sizeof cred)
        return std::nullopt;
    return uint(cred.uid);
}

qint32 partnerId(const QString& name, int timeoutMs)
{
    const QString path = socketPath(name);
    if (path.isEmpty() || !QFile::exists(path))
        return 0;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return 0;
    struct ucred cred {};
    socklen_t len = sizeof cred;
    // A listener running under another uid is reported as 0, the same as no listener at all.
    const bool known = ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0
                       && len == sizeof cred && cred.uid == ::getuid();
    socket.abort();
    return known ? qint32(cred.pid) : 0;
}

// One deadline covers connect, write and read, so timeoutMs bounds the whole exchange. area is
// assigned only after the full reply is in; every earlier return leaves it untouched.
std::optional<qint32> request(const QString& name, qint32 code, qint32 sender, QByteArray& area,
                              int timeoutMs)
{
    const QString path = socketPath(name);
    if (path.isEmpty() || !QFile::exists(path))
        return std::nullopt;

    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return std::nullopt;

    // Layout: bytes 0-3 hold the code, 4-7 the sender and byte 8 onward the area, 4 + 4 + 1020 =
    // 1028 bytes.
    QByteArray message(RequestSize, '\0');
    putInt32(message.data(), code);
    putInt32(message.data() + 4, sender);
    const QByteArray fitted = fittedArea(area);
    std::copy(fitted.cbegin(), fitted.cend(), message.begin() + 8);
    if (socket.write(message) != message.size())
        return std::nullopt;
    // write only queues the data; draining bytesToWrite makes sure the request has left before the
    // wait for the answer starts.
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(deadline.remainingTime())))
            return std::nullopt;
    }

    QByteArray reply;
    // The reply may arrive in chunks; asking each time only for the missing count stops at exactly
    // 1024 bytes: 4 for the answer, 1020 for the area.
    while (reply.size() < ReplySize) {
        if (socket.bytesAvailable() == 0) {
            if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
                return std::nullopt;
        }
        reply.append(socket.read(ReplySize - reply.size()));
    }
    socket.abort();
    area = reply.mid(4, AreaSize);
    return getInt32(reply.constData());
}

Server::Server(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_allowedUid(uint(::getuid()))
{
}

Server::~Server() { close(); }

bool Server::listen(const QString& name)
{
    close();
    QString dirError;
    const QString dir = socketDirectory(&dirError);
    if (dir.isEmpty()) {
        m_error = dirError;
        return false;
    }
    const QString path = dir + QLatin1Char('/') + name;
    if (QFile::exists(path)) {
        // a live partner keeps its socket; only a leftover of a crashed one is removed
        QLocalSocket probe;
        probe.connectToServer(path);
        // An answer within m_timeoutMs means another process still listens, so its file stays and
        // listen fails; with no answer the file counts as stale.
        if (probe.waitForConnected(m_timeoutMs)) {
            m_error = QStringLiteral("Unter \"%1\" antwortet bereits ein anderes Programm.").arg(path);
            return false;
        }
        QLocalServer::removeServer(path);
    }
    m_server = new QLocalServer(this);
    // UserAccessOption limits the socket file to its owner, on top of the 0700 folder and the uid
    // check per connection.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        m_error = listenErrorText(m_server->serverError());
        // Deleted on failure so m_server stays null and close has nothing left to do.
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &Server::onNewConnection);
    return true;
}

void Server::close()
{
    if (!m_server)
        return;
    m_server->close();
    delete m_server;
    m_server = nullptr;
}

void Server::onNewConnection()
{
    // Drains every pending connection in one call, since one newConnection signal can stand for
    // several.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Checked before anything is read, so a request from another uid never reaches the
        // handler.
        const std::optional<uint> uid = peerUid(socket->socketDescriptor());
        if (!uid || *uid != m_allowedUid) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // a client that never sends its whole request must not hold a connection forever
        QTimer::singleShot(m_timeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Bytes may already be buffered before readyRead was connected; handling them now avoids
        // waiting for a signal that may not come again.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void Server::onReadyRead(QLocalSocket* socket)
{
    // Partial data stays in the socket until a later readyRead brings the request up to its full
    // size.
    if (socket->bytesAvailable() < RequestSize)
        return;
    const QByteArray message = socket->read(RequestSize);
    // After the first request further bytes on this connection start no second handler call.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    QByteArray area = message.mid(8, AreaSize);
    const qint32 answer = m_handler(getInt32(message.constData()), getInt32(message.constData() + 4), area);
    QByteArray reply(ReplySize, '\0');
    putInt32(reply.data(), answer);
    // The handler may resize area; fittedArea brings it back to exactly AreaSize before it goes
    // into the reply.
    const QByteArray fitted = fittedArea(area);
    std::copy(fitted.cbegin(), fitted.cend(), reply.begin() + 4);
    socket->write(reply);
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace BlockIpc
