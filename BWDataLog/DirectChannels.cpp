/*
 * Spreads direct channels over a small pool of Server threads, each waiting on its sockets through
 * one epoll set plus an eventfd that stops it. open() first reserves a place within the total and
 * per-client bounds and picks the least loaded server, starting a new thread while every existing
 * one serves something and the maximum is not reached. It then makes a socket pair and hands our
 * end to that server. A server calls ended() for each channel it drops, which gives the
 * reservation back; it does so only after releasing its own lock.
 */
#include "BWDataLog/DirectChannels.h"

#include "BWDataLog/client/DirectFrames.h"
#include "BWDataLog/client/StayAwake.h"
#include "platform/base/Error.h"

#include <QLoggingCategory>

#include <cerrno>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

Q_LOGGING_CATEGORY(lcChannels, "tracelet.bwdatalog.channels")

namespace tracelet::bwdatalog {

namespace {

// Builds the "Failed" error with the reason appended; used when no socket pair or no thread can be
// had.
Error failed(const QString& what)
{
    return Error(QStringLiteral("Failed"), QStringLiteral("no direct channel can be opened: %1").arg(what));
}

} // namespace

// One thread waiting on its channels with epoll and serving each one that is
// ready. Its lock is held while a channel is served, so a channel it no
// longer holds is served no more. While it looks awhile before sleeping, a
// thread with one channel looks at the channel itself: what came is read by
// that same look.
class DirectChannels::Server {
public:
    // Starts the thread; throws std::system_error when it cannot.
    explicit Server(DirectChannels& owner);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void add(std::unique_ptr<DirectChannel> channel, const QString& client);
    void closeAll(const LogData& logData);
    int load() const { return load_; }

private:
    // One served channel; `next` is the direction it waits for, which watch() turns into EPOLLIN
    // or EPOLLOUT.
    struct Entry {
        std::unique_ptr<DirectChannel> channel;
        QString client;
        DirectChannel::Next next = DirectChannel::Next::Read;
    };
    // Channel ids start at kWake + 1 (nextId_), so an event carrying 0 can only come from the
    // eventfd.
    static constexpr quint64 kWake = 0; // the id of the eventfd that stops the thread

    using Channels = std::unordered_map<quint64, Entry>;

    void run();
    int wait(epoll_event* events, int size);
    void serve(quint64 id);
    std::optional<bool> serveTheOnlyChannel();
    // Serves the channel at `at`; its client when the channel ended.
    std::optional<QString> serve(Channels::iterator at, bool& idle); // with mutex_ held
    void watch(int op, quint64 id, const Entry& entry) const;
    QString forget(Channels::iterator at); // with mutex_ held

    DirectChannels& owner_;
    int epoll_;
    int wake_;
    std::mutex mutex_; // guards channels_ and nextId_
    Channels channels_;
    quint64 nextId_ = kWake + 1;
    // Counts the channels held; atomic so leastLoaded() can read it without this server's mutex.
    std::atomic<int> load_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

DirectChannels::Server::Server(DirectChannels& owner)
    : owner_(owner), epoll_(::epoll_create1(EPOLL_CLOEXEC)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (epoll_ < 0 || wake_ < 0) {
        // errno is saved before close() can overwrite it.
        const int error = errno;
        ::close(epoll_);
        ::close(wake_);
        throw std::system_error(error, std::generic_category(), "epoll");
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWake;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
    try {
        // The thread is started last, once the epoll set and the eventfd it waits on are ready.
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        ::close(epoll_);
        ::close(wake_);
        throw;
    }
}

DirectChannels::Server::~Server()
{
    // stopping_ is set before the wake-up is written, so the woken thread sees it and leaves
    // run(); the write is retried when a signal interrupts it.
    stopping_ = true;
    const quint64 one = 1;
    while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    // Joined before the channels are cleared, so the thread no longer serves any of them.
    thread_.join();
    channels_.clear(); // closes their sockets
    ::close(epoll_);
    ::close(wake_);
}

void DirectChannels::Server::watch(int op, quint64 id, const Entry& entry) const
{
    epoll_event event{};
    event.events = entry.next == DirectChannel::Next::Write ? EPOLLOUT : EPOLLIN;
    event.data.u64 = id;
    ::epoll_ctl(epoll_, op, entry.channel->fd(), &event);
}

void DirectChannels::Server::add(std::unique_ptr<DirectChannel> channel, const QString& client)
{
    const std::lock_guard lock(mutex_);
    const quint64 id = nextId_++;
    // A new Entry waits to read, so the channel is first watched for input.
    const Entry& entry = channels_[id] = Entry{std::move(channel), client};
    ++load_;
    // Registered under the lock, so any event with this id finds its entry in channels_.
    watch(EPOLL_CTL_ADD, id, entry);
}

QString DirectChannels::Server::forget(Channels::iterator at)
{
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, at->second.channel->fd(), nullptr);
    QString client = std::move(at->second.client);
    channels_.erase(at); // closes the socket: the client's next call finds it closed
    --load_;
    return client;
}

void DirectChannels::Server::closeAll(const LogData& logData)
{
    QStringList clients;
    {
        const std::lock_guard lock(mutex_);
        for (auto at = channels_.begin(); at != channels_.end();) {
            // The next position is taken first, because forget() erases `at` and so invalidates
            // it.
            auto next = std::next(at);
            if (&at->second.channel->logData() == &logData)
                clients.append(forget(at));
            at = next;
        }
    }
    // ended() is called only after this server's lock is released, because it takes
    // DirectChannels' mutex and the two are never held together.
    for (const QString& client : clients)
        owner_.ended(client);
}

void DirectChannels::Server::run()
{
    constexpr int kEvents = 64;
    epoll_event events[kEvents];
    while (!stopping_) {
        const int n = wait(events, kEvents);
        // Stops mid-batch once stopping_ is set, leaving the remaining events unserved.
        for (int i = 0; i < n && !stopping_; ++i)
            if (events[i].data.u64 != kWake)
                serve(events[i].data.u64);
    }
}

// The channels that are ready, looking awhile before it sleeps; 0 when the
// only channel was served meanwhile.
int DirectChannels::Server::wait(epoll_event* events, int size)
{
    int n = 0;
    const bool found = direct::lookAwhile([&] {
        const std::optional<bool> served = serveTheOnlyChannel();
        return served ? *served : (n = ::epoll_wait(epoll_, events, size, 0)) != 0;
    });
    // The only channel was served during the look, so run() gets no events and waits again.
    if (found && n == 0)
        return 0;
    // Otherwise it blocks until something is ready, retrying on interruption. Any other failure
    // yields 0, and run() simply waits again.
    while (n == 0 || (n < 0 && errno == EINTR))
        n = ::epoll_wait(epoll_, events, size, -1);
    return std::max(n, 0);
}

// Whether anything came on the server's only channel, served at once;
// nothing unless it holds one channel, waiting for requests.
std::optional<bool> DirectChannels::Server::serveTheOnlyChannel()
{
    std::optional<QString> ended;
    bool idle = true;
    {
        const std::lock_guard lock(mutex_);
        // Only a lone channel waiting to read qualifies; one waiting to write must wait for
        // EPOLLOUT.
        if (channels_.size() != 1 || channels_.begin()->second.next != DirectChannel::Next::Read)
            return std::nullopt;
        ended = serve(channels_.begin(), idle);
    }
    if (ended)
        owner_.ended(*ended);
    return !idle;
}

void DirectChannels::Server::serve(quint64 id)
{
    std::optional<QString> ended;
    {
        const std::lock_guard lock(mutex_);
        const auto at = channels_.find(id);
        if (at == channels_.end())
            return; // ended since the wake-up
        bool idle = true;
        ended = serve(at, idle);
    }
    if (ended)
        owner_.ended(*ended);
}

std::optional<QString> DirectChannels::Server::serve(Channels::iterator at, bool& idle)
{
    Entry& entry = at->second;
    const DirectChannel::Served served = entry.channel->serve();
    idle = served.idle;
    if (served.next == DirectChannel::Next::End)
        return forget(at);
    // The epoll interest is changed only when the direction changes, sparing a system call on most
    // serves.
    if (served.next != entry.next) {
        entry.next = served.next;
        watch(EPOLL_CTL_MOD, at->first, entry);
    }
    return std::nullopt;
}

DirectChannels::DirectChannels(int maxThreads)
    : budget_(direct::kMaxFrameBytes), maxThreads_(std::max(1, maxThreads))
{
}

DirectChannels::~DirectChannels()
{
    // The servers are moved out under the lock and destroyed outside it, since joining a thread
    // that is blocked in ended() on mutex_ would never return.
    std::vector<std::unique_ptr<Server>> servers;
    {
        const std::lock_guard lock(mutex_);
        servers.swap(servers_);
    }
    servers.clear(); // their threads may still report ended channels meanwhile
}

int DirectChannels::defaultThreads()
{
    cpu_set_t cpus;
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        return CPU_COUNT(&cpus);
    // hardware_concurrency() may return 0; the constructor's std::max still gives one thread.
    return int(std::thread::hardware_concurrency());
}

int DirectChannels::open(LogData& logData, const QString& client)
{
    // Reserving first means a refused open costs no socket.
    Server& server = reserve(client);
    const auto [mine, theirs] = DirectChannel::socketPair();
    if (mine < 0) {
        const QString why = qt_error_string(errno);
        // Gives back the place that reserve() counted.
        ended(client);
        throw failed(why);
    }
    // Our end stays with the server; `theirs` goes to the caller, who closes it.
    server.add(std::make_unique<DirectChannel>(logData, mine, budget_), client);
    return theirs;
}

DirectChannels::Server& DirectChannels::reserve(const QString& client)
{
    const std::lock_guard lock(mutex_);
    // Both bounds are checked before any count changes, so a refusal leaves the counts as they
    // were. A client with 32 channels open is refused even while the total is below 512.
    if (count_ >= kMaxChannels)
        throw Error(QStringLiteral("TooManyChannels"),
                    QStringLiteral("the data marshal serves %1 direct channels, as many as it may: log on the bus")
                        .arg(count_));
    const int ofClient = perClient_.value(client);
    if (ofClient >= kMaxPerClient)
        throw Error(QStringLiteral("TooManyChannels"),
                    QStringLiteral("the client has %1 direct channels open, as many as one client may: log on the bus")
                        .arg(ofClient));
    Server& server = leastLoaded();
    // Counted only after leastLoaded() returned, because it may throw.
    perClient_[client] = ofClient + 1;
    ++count_;
    return server;
}

DirectChannels::Server& DirectChannels::leastLoaded()
{
    const auto least = std::min_element(servers_.begin(), servers_.end(),
                                        [](const auto& a, const auto& b) { return a->load() < b->load(); });
    // An empty list counts as all serving. With loads {2, 0} no thread is added; with loads {1, 3}
    // and maxThreads_ 4, a third thread starts.
    const bool allServing = least == servers_.end() || (*least)->load() > 0;
    if (allServing && int(servers_.size()) < maxThreads_) {
        try {
            auto server = std::make_unique<Server>(*this);
            servers_.push_back(std::move(server));
            return *servers_.back();
        } catch (const std::system_error& e) {
            // A thread that cannot be started is only warned about; an existing server takes the
            // channel.
            qCWarning(lcChannels) << "no further thread for the direct channels:" << e.what();
        }
    }
    if (least == servers_.end())
        throw failed(QStringLiteral("no thread can serve it"));
    return **least;
}

void DirectChannels::ended(const QString& client)
{
    const std::lock_guard lock(mutex_);
    --count_;
    // The key is removed at zero, so perClient_ does not keep every past client.
    if (--perClient_[client] <= 0)
        perClient_.remove(client);
}

void DirectChannels::closeAll(const LogData& logData)
{
    std::vector<Server*> servers;
    {
        const std::lock_guard lock(mutex_);
        for (const auto& server : servers_)
            servers.push_back(server.get());
    }
    // Each server is called without mutex_ held, because its closeAll() calls ended(), which takes
    // it.
    for (Server* server : servers)
        server->closeAll(logData);
}

} // namespace tracelet::bwdatalog
