// Stand-in splash and About library, loaded by the program at run time.
// When QUARNEL_RECORD names a file, every call is appended to it and the About
// box is not held open, so automated runs can check what the program asked for.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdint>

namespace {

QPointer<QWidget> g_splash;

QString decode(const char* text)
{
    // single-byte texts of the code page 1252; the Latin-1 range covers the German letters
    return text ? QString::fromLatin1(text) : QString();
}

void record(const QString& line)
{
    const QByteArray path = qgetenv("QUARNEL_RECORD");
    if (path.isEmpty())
        return;
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void StartDialogShow(int32_t mode, int32_t n)
{
    record(QStringLiteral("StartDialogShow %1 %2").arg(mode).arg(n));
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || g_splash)
        return;
    auto* splash = new QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    splash->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(splash);
    auto* title = new QLabel(QStringLiteral("<h1>Tolvex Hotel</h1><p>Hotelsoftware für die Rezeption</p><p>Programm wird gestartet …</p>"), splash);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    splash->resize(420, 220);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        splash->move(screen->availableGeometry().center() - QPoint(210, 110));
    splash->show();
    // Keep it above the program's main window also where no window manager honours the hint.
    auto* keepOnTop = new QTimer(splash);
    QObject::connect(keepOnTop, &QTimer::timeout, splash, &QWidget::raise);
    keepOnTop->start(200);
    g_splash = splash;
}

__attribute__((visibility("default"))) void StartDialogClose()
{
    record(QStringLiteral("StartDialogClose"));
    if (g_splash)
        delete g_splash.data();
}

__attribute__((visibility("default"))) void InfoDialog(void* owner, const char* t1, const char* t2, const char* t3, const char* t4)
{
    record(QStringLiteral("InfoDialog %1|%2|%3|%4").arg(decode(t1), decode(t2), decode(t3), decode(t4)));
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QStringList lines{QStringLiteral("Hotelsoftware für die Rezeption")};
    for (const char* t : {t1, t2, t3})
        if (t && *t)
            lines << decode(t);
    // The running program's version, as the program announced it to Qt.
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty())
        lines << QStringLiteral("Programmversion: %1").arg(version);
    if (t4 && *t4)
        lines << QStringLiteral("Datenbankversion: %1").arg(decode(t4));
    if (!qgetenv("QUARNEL_RECORD").isEmpty()) {
        record(QStringLiteral("InfoText ") + lines.join(QLatin1Char('|')));
        return;
    }
    QDialog box(static_cast<QWidget*>(owner));
    box.setWindowTitle(QStringLiteral("Info über Tolvex Hotel"));
    auto* layout = new QVBoxLayout(&box);
    QString text = QStringLiteral("<h2>Tolvex Hotel Basic</h2>");
    for (const QString& line : lines)
        text += QStringLiteral("<p>%1</p>").arg(line.toHtmlEscaped());
    layout->addWidget(new QLabel(text, &box));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    box.exec();
}

} // extern "C"
