#include "sound_server.h"

#include "pulse_loop_lock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>

namespace halvion {

namespace {

QPointer<SoundServer> theServer;

} // namespace

SoundServer &SoundServer::instance()
{
    if (!theServer)
        theServer = new SoundServer(QCoreApplication::instance());
    return *theServer;
}

QString SoundServer::noServerMessage()
{
    return QStringLiteral("No sound server (PulseAudio or PipeWire) answers, so no sound input can be listed. "
                          "Start one, or record the receiver with another program and use \"Analyze "
                          "Recording...\".");
}

SoundServer::SoundServer(QObject *parent) : QObject(parent)
{
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    retry_->setInterval(RetryMs);
    connect(retry_, &QTimer::timeout, this, &SoundServer::connectNow);
    // A server that takes the connection but never finishes it (stopped, or busy beyond
    // reason) is dropped and tried again.
    connectTimeout_ = new QTimer(this);
    connectTimeout_->setSingleShot(true);
    connectTimeout_->setInterval(ConnectTimeoutMs);
    connect(connectTimeout_, &QTimer::timeout, this, [this] {
        if (state_ != State::Connected) {
            {
                PulseLoopLock lock(loop_);
                dropContext();
            }
            lost(generation_);
        }
    });
    loop_ = pa_threaded_mainloop_new();
    if (loop_ && pa_threaded_mainloop_start(loop_) == 0) {
        connectNow();
    } else {
        if (loop_)
            pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        state_ = State::Absent;
    }
}

SoundServer::~SoundServer()
{
    if (theServer == this)
        theServer = nullptr;
    if (!loop_)
        return;
    {
        PulseLoopLock lock(loop_);
        dropContext();
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

const SoundSource *SoundServer::find(const QByteArray &name) const
{
    const QByteArray wanted = name == DefaultSource ? default_ : name;
    for (const SoundSource &s : sources_)
        if (s.name == wanted)
            return &s;
    return nullptr;
}

void SoundServer::dropContext()
{
    ++generation_; // whatever the old context still sends is not heard
    if (!context_)
        return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    fetching_ = false;
    fetchAgain_ = false;
}

void SoundServer::connectNow()
{
    if (!loop_)
        return;
    bool failed = false;
    {
        PulseLoopLock lock(loop_);
        dropContext();
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Halvion");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "halvion");
        context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Halvion", props);
        pa_proplist_free(props);
        if (context_) {
            pa_context_set_state_callback(context_, &SoundServer::contextState, this);
            // Never start a server of our own: one that is not running stays so.
            failed = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0;
        } else {
            failed = true;
        }
        if (failed)
            dropContext();
    }
    if (failed)
        lost(generation_);
    else
        connectTimeout_->start();
}

void SoundServer::contextState(pa_context *c, void *data)
{
    auto *self = static_cast<SoundServer *>(data);
    const int generation = self->generation_;
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
        pa_context_set_subscribe_callback(
            c,
            [](pa_context *, pa_subscription_event_type_t, uint32_t, void *d) { static_cast<SoundServer *>(d)->fetch(); },
            self);
        pa_operation_unref(pa_context_subscribe(
            c, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER), nullptr, nullptr));
        self->fetch();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        QMetaObject::invokeMethod(self, [self, generation] { self->lost(generation); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
}

// Asks for the server's facts, then for every source; a change that comes while the
// answer is on its way asks again once it is in, so the last answer is the latest.
void SoundServer::fetch()
{
    if (!context_)
        return;
    if (fetching_) {
        fetchAgain_ = true;
        return;
    }
    fetching_ = true;
    pending_.clear();
    pendingDefault_.clear();
    pendingServer_.clear();
    pa_operation *op = pa_context_get_server_info(
        context_,
        [](pa_context *c, const pa_server_info *info, void *d) {
            auto *self = static_cast<SoundServer *>(d);
            if (info) {
                self->pendingDefault_ = QByteArray(info->default_source_name ? info->default_source_name : "");
                self->pendingServer_ = QStringLiteral("%1 %2").arg(QString::fromUtf8(info->server_name),
                                                                   QString::fromUtf8(info->server_version));
            }
            pa_operation *list = pa_context_get_source_info_list(c, &SoundServer::sourceListed, self);
            if (list)
                pa_operation_unref(list);
            else
                self->fetching_ = false;
        },
        this);
    if (op)
        pa_operation_unref(op);
    else
        fetching_ = false;
}

void SoundServer::sourceListed(pa_context *, const pa_source_info *info, int eol, void *data)
{
    auto *self = static_cast<SoundServer *>(data);
    if (eol == 0 && info) {
        SoundSource s;
        s.name = QByteArray(info->name);
        s.description = QString::fromUtf8(info->description ? info->description : info->name);
        s.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
        s.rate = int(info->sample_spec.rate);
        s.channels = int(info->sample_spec.channels);
        self->pending_.push_back(s);
        return;
    }
    self->fetching_ = false;
    if (self->fetchAgain_) {
        self->fetchAgain_ = false;
        self->fetch();
        return;
    }
    QList<SoundSource> list = self->pending_;
    std::stable_sort(list.begin(), list.end(), [](const SoundSource &a, const SoundSource &b) {
        if (a.monitor != b.monitor)
            return !a.monitor;
        return QString::localeAwareCompare(a.description, b.description) < 0;
    });
    const int generation = self->generation_;
    const QByteArray def = self->pendingDefault_;
    const QString server = self->pendingServer_;
    QMetaObject::invokeMethod(
        self, [self, generation, list, def, server] { self->takeList(generation, list, def, server); },
        Qt::QueuedConnection);
}

void SoundServer::takeList(int generation, const QList<SoundSource> &list, const QByteArray &defaultSource,
                           const QString &serverName)
{
    if (generation != generation_)
        return;
    connectTimeout_->stop();
    const bool changed = state_ != State::Connected || list != sources_ || defaultSource != default_;
    state_ = State::Connected;
    sources_ = list;
    default_ = defaultSource;
    serverName_ = serverName;
    if (changed)
        Q_EMIT sourcesChanged();
}

void SoundServer::lost(int generation)
{
    if (generation != generation_)
        return;
    {
        PulseLoopLock lock(loop_);
        dropContext();
    }
    connectTimeout_->stop();
    const bool changed = state_ != State::Absent || !sources_.isEmpty();
    state_ = State::Absent;
    sources_.clear();
    default_.clear();
    serverName_.clear();
    retry_->start();
    if (changed)
        Q_EMIT sourcesChanged();
}

} // namespace halvion
