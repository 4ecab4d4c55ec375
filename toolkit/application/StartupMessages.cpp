/*
 * Holds back start-up output in two ways. HeldStderr points descriptor 2 at an anonymous memory
 * file, and holdStartupMessage, installed as Qt's message handler, queues each message. One
 * HeldMessages, reached through the global startup pointer, carries both from constructor to
 * destructor. The destructor restores the previous handler, replays the raw stderr, then re-emits
 * the queued messages in order with their categories. A fatal message drops the held stderr
 * instead and ends the process at once.
 */
#include "StartupMessages.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace {

// What the window system's libraries write straight to stderr while the
// display is opened (libwayland does) is held in memory as well; it goes out
// if the display opens.
class HeldStderr
{
public:
    HeldStderr()
    {
        // Flushing first sends output already buffered to the real stderr, not to the memory file.
        std::fflush(stderr);
        // MFD_CLOEXEC and F_DUPFD_CLOEXEC keep both descriptors out of any program started by exec
        // meanwhile.
        m_held = ::memfd_create("startup-stderr", MFD_CLOEXEC);
        m_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (m_held < 0 || m_saved < 0 || ::dup2(m_held, STDERR_FILENO) < 0)
            closeAll(); // then nothing is held
    }
    ~HeldStderr() { release(true); }
    HeldStderr(const HeldStderr &) = delete;
    HeldStderr &operator=(const HeldStderr &) = delete;

    // Gives stderr back, with what was held written to it first if `replay`.
    void release(bool replay)
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        char buffer[4096];
        ssize_t size = 0;
        // The memory file is rewound and copied in 4096-byte chunks; a read or write that falls
        // short ends the copy.
        if (replay && ::lseek(m_held, 0, SEEK_SET) == 0)
            while ((size = ::read(m_held, buffer, sizeof buffer)) > 0 &&
                   ::write(STDERR_FILENO, buffer, size_t(size)) == size) {
            }
        closeAll();
    }

private:
    void closeAll()
    {
        for (int fd : {m_held, m_saved})
            if (fd >= 0)
                ::close(fd);
        m_held = m_saved = -1;
    }

    int m_held = -1;
    int m_saved = -1;
};

// Messages held back while the display is being opened.
struct HeldMessages
{
    QtMessageHandler previous = nullptr;
    struct Held
    {
        QtMsgType type;
        QByteArray category;
        QString text;
    };
    QList<Held> held;
    QString lastWarning;
    HeldStderr output;
    QByteArray programName;
};
HeldMessages *startup = nullptr;

void holdStartupMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        startup->output.release(false);
        // The reason named is the last warning or critical message held, or the fatal text itself
        // when none came.
        const QString reason = startup->lastWarning.isEmpty() ? message : startup->lastWarning;
        std::fprintf(stderr, "%s: cannot open its window: no display (%s)\n",
                     startup->programName.constData(), qPrintable(reason.simplified()));
        // Flushed by hand because _exit below runs no atexit handlers and flushes no stdio
        // buffers.
        std::fflush(stderr);
        ::_exit(0);
    }
    if (type == QtWarningMsg || type == QtCriticalMsg)
        startup->lastWarning = message;
    startup->held.append({type, QByteArray(context.category), message});
}

} // namespace

StartupMessages::StartupMessages(const QByteArray &programName)
{
    Q_ASSERT(!startup);
    startup = new HeldMessages;
    startup->programName = programName;
    startup->previous = qInstallMessageHandler(holdStartupMessage);
}

StartupMessages::~StartupMessages()
{
    qInstallMessageHandler(startup->previous);
    // The global is cleared before the replay, and the unique_ptr frees the holder when the
    // destructor returns.
    const std::unique_ptr<HeldMessages> messages(std::exchange(startup, nullptr));
    messages->output.release(true);
    // The context only points at the category bytes, which stay alive in messages until the loop
    // ends.
    for (const auto &[type, category, text] : messages->held)
        qt_message_output(type, QMessageLogContext(nullptr, 0, nullptr, category.constData()),
                          text);
}
