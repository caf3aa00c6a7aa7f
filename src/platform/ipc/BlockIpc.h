#pragma once
// Request/reply of a fixed parameter block between two processes of the same user over a
// local socket. One connection per request: the request carries a command code, a sender id
// and the parameter area; the reply carries the partner's answer and the area as the partner
// left it. No partner, a partner of another user or a silent partner all count as failure.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace BlockIpc {

constexpr int BlockSize = 1024;            // the whole shared block
constexpr int AreaSize = BlockSize - 4;    // the parameter area after the partner's id
constexpr int RequestSize = 4 + 4 + AreaSize;
constexpr int ReplySize = 4 + AreaSize;
constexpr int DefaultTimeoutMs = 3000;

// The user-only folder that holds the sockets: $XDG_RUNTIME_DIR/hotel-ipc, created with mode
// 0700. Empty when it cannot be made safe (owned by another user, open to others).
QString socketDirectory(QString* error = nullptr);

// Full path of the socket of a named partner in that folder.
QString socketPath(const QString& name);

// Sends one request to the partner listening under name and waits at most timeoutMs for the
// whole reply. On success area holds the partner's area and the answer is returned; on any
// failure (no partner, refused, time-out, short reply) nothing is returned and area is kept.
std::optional<qint32> request(const QString& name, qint32 code, qint32 sender, QByteArray& area,
                              int timeoutMs = DefaultTimeoutMs);

// The listening side. The handler gets the code, the sender and the area (to change in place)
// and returns the answer. Connections of other users are closed unanswered; a request that does
// not arrive whole within the time-out is dropped.
class Server : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<qint32(qint32 code, qint32 sender, QByteArray& area)>;

    explicit Server(Handler handler, QObject* parent = nullptr);
    ~Server() override;

    // Starts listening under name in the socket folder; False with errorString() on failure.
    bool listen(const QString& name);
    void close();
    QString errorString() const { return m_error; }

    // The user whose processes are served; this process's user unless a test says otherwise.
    void setAllowedUid(uint uid) { m_allowedUid = uid; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    Handler m_handler;
    QLocalServer* m_server = nullptr;
    QString m_error;
    uint m_allowedUid;
    int m_timeoutMs = DefaultTimeoutMs;
};

// The process id of the partner listening under name (same user only), 0 when there is none.
qint32 partnerId(const QString& name, int timeoutMs = DefaultTimeoutMs);

// The user id of the process at the other end of a connected local socket, if the system
// tells it.
std::optional<uint> peerUid(qintptr socketDescriptor);

} // namespace BlockIpc
