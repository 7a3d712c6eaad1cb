/*
 * Drives the add-in lifecycle. Registrations live in the settings store, and loadList turns each
 * one into an Entry and an item of the Addins collection. connect loads the shared library,
 * resolves its entry point, creates an add-in object and calls OnConnection. The constructor
 * installs two callbacks in the Vbe: a document factory that asks connected add-ins for tool
 * window documents and records each one with its maker, and a connector for connection requests
 * from an Addin. teardown is the common exit for disconnect and failure. The destructor
 * disconnects everything and removes both callbacks.
 */
#include "platform/ide/host/AddInManager.h"

#include "platform/registry/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcAddIns, "tracelet.ide.addins")

namespace tracelet::ide {

namespace {

const QString listSection = u"Add-Ins"_s;
const QString friendlyNameKey = u"FriendlyName"_s;
const QString descriptionKey = u"Description"_s;

} // namespace

AddInManager::AddInManager(Vbe& vbe, QObject* parent) : QObject(parent), vbe_(vbe)
{
    // The callback captures this, so the destructor resets it before the manager is gone.
    vbe_.Windows().setDocumentFactory([this](const QString& progId) { return createDocument(progId); });
    vbe_.Addins().setConnector([this](Addin& addin, bool on) {
        Entry* entry = find(addin.ProgId());
        // An Addin with no entry in the loaded list is ignored.
        if (!entry)
            return;
        if (on) {
            connect(entry->progId, ConnectAfterStartup);
            return;
        }
        // The request may come from the add-in's own code, which teardown
        // unloads: it is carried out from the event loop.
        if (entry->state != State::Connected || entry->disconnectRequested)
            return;
        entry->disconnectRequested = true;
        // The lambda captures the progId by value and looks the entry up again. A connect in the
        // meantime clears disconnectRequested, which cancels the queued call.
        QMetaObject::invokeMethod(this, [this, progId = entry->progId] {
            Entry* requested = find(progId);
            if (requested && requested->disconnectRequested)
                disconnect(progId, DisconnectUserClosed);
        }, Qt::QueuedConnection);
    });
}

AddInManager::~AddInManager()
{
    disconnectAll(DisconnectHostShutdown);
    vbe_.Windows().setDocumentFactory({});
    vbe_.Addins().setConnector({});
}

void AddInManager::registerAddIn(const QString& progId, const QString& library, const QString& friendlyName,
                                 const QString& description, bool loadAtStartup)
{
    settings::save(settingsApplication(), listSection, progId, loadAtStartup ? u"1"_s : u"0"_s);
    settings::save(settingsApplication(), progId, u"Library"_s, library);
    settings::save(settingsApplication(), progId, friendlyNameKey, friendlyName);
    settings::save(settingsApplication(), progId, descriptionKey, description);
}

void AddInManager::loadList()
{
    for (const auto& [progId, value] : settings::all(settingsApplication(), listSection)) {
        // Entries already present are kept, so a second loadList adds only new registrations. The
        // lookup ignores case.
        if (find(progId))
            continue;
        auto entry = std::make_unique<Entry>();
        entry->progId = progId;
        entry->library = settings::get(settingsApplication(), progId, u"Library"_s);
        entry->addin = &vbe_.Addins().add(progId, description(progId));
        entries_.push_back(std::move(entry));
    }
}

QStringList AddInManager::progIds() const
{
    QStringList ids;
    for (const auto& entry : entries_)
        ids << entry->progId;
    return ids;
}

AddInManager::Entry* AddInManager::find(const QString& progId) const
{
    for (const auto& entry : entries_) {
        if (entry->progId.compare(progId, Qt::CaseInsensitive) == 0)
            return entry.get();
    }
    return nullptr;
}

void AddInManager::fail(Entry& entry, const QString& message)
{
    qCWarning(lcAddIns) << entry.progId << message;
    entry.error = message;
    // teardown ends by setting Unloaded, so Failed is assigned again after it to make the state
    // stick.
    entry.state = State::Failed;
    teardown(entry);
    entry.state = State::Failed;
    emit stateChanged(entry.progId);
}

bool AddInManager::connect(const QString& progId, int mode)
{
    Entry* entry = find(progId);
    if (!entry)
        return false;
    // Any connect call cancels a queued disconnect, even when the add-in is already connected.
    entry->disconnectRequested = false;
    if (entry->state == State::Connected)
        return true;
    entry->error.clear();
    QString path = entry->library;
    // A relative library path resolves against the host program's folder, not the working
    // directory.
    if (QFileInfo(path).isRelative())
        path = QDir(QCoreApplication::applicationDirPath()).filePath(path);
    entry->lib = std::make_unique<QLibrary>(path);
    // Once loaded, a library stays mapped until the process ends, as Qt's own
    // plugins do: Qt's registries (meta types, bus marshalling) and the
    // host's windows keep pointers into its code and constant data, and
    // nothing takes them back when it goes.
    entry->lib->setLoadHints(QLibrary::PreventUnloadHint);
    if (!entry->lib->load()) {
        fail(*entry, entry->lib->errorString());
        return false;
    }
    // resolve gives null when the library does not export the symbol.
    const auto create = reinterpret_cast<TraceletCreateAddIn>(entry->lib->resolve(TRACELET_ADDIN_ENTRY_POINT));
    if (!create) {
        fail(*entry, u"the library has no entry point "_s + QLatin1StringView(TRACELET_ADDIN_ENTRY_POINT));
        return false;
    }
    entry->object.reset(create());
    if (!entry->object) {
        fail(*entry, u"the entry point made no add-in"_s);
        return false;
    }
    entry->state = State::Connected;
    // order grows with each connection, e.g. 1, 2, 3, and disconnectAll uses it to go newest
    // first.
    entry->order = ++connections_;
    entry->awaitingStartup = mode == ConnectStartup;
    // If OnConnection throws, fail tears down the object just created and the state ends Failed.
    try {
        QVariantList custom;
        entry->object->OnConnection(vbe_, mode, *entry->addin, custom);
    } catch (const std::exception& e) {
        fail(*entry, QString::fromUtf8(e.what()));
        return false;
    }
    // Marked connected once its connection has run, as the environment does:
    // an add-in connected by another program tells by this whether it is
    // connected already.
    entry->addin->setConnected(true);
    emit stateChanged(entry->progId);
    return true;
}

bool AddInManager::disconnect(const QString& progId, int mode)
{
    Entry* entry = find(progId);
    if (!entry || entry->state != State::Connected)
        return false;
    // Cleared here so that a queued request carried out later finds nothing to do.
    entry->disconnectRequested = false;
    bool clean = true;
    // A throwing OnDisconnection is logged and recorded, and teardown still runs, but the call
    // returns false.
    try {
        QVariantList custom;
        entry->object->OnDisconnection(mode, custom);
    } catch (const std::exception& e) {
        entry->error = QString::fromUtf8(e.what());
        qCWarning(lcAddIns) << entry->progId << "failed to disconnect:" << entry->error;
        clean = false;
    }
    teardown(*entry);
    emit stateChanged(entry->progId);
    return clean;
}

void AddInManager::teardown(Entry& entry)
{
    // The add-in object is deleted first, then the windows its Addin created are closed.
    entry.object.reset();
    if (entry.addin) {
        entry.addin->setConnected(false);
        vbe_.Windows().closeOwnedBy(*entry.addin);
    }
    // Documents the library made go with the connection: nothing of it stays running.
    std::vector<Window*> made;
    for (Window& window : vbe_.Windows()) {
        const auto it = std::find_if(documents_.begin(), documents_.end(), [&](const auto& d) {
            return d.second == &entry && d.first == window.document();
        });
        if (it != documents_.end())
            made.push_back(&window);
    }
    for (Window* window : made)
        vbe_.Windows().close(*window);
    // Documents still left, such as ones never placed in a window, are deleted directly. A null
    // QPointer gives nullptr, which delete ignores.
    for (auto& [document, maker] : documents_) {
        if (maker == &entry)
            delete document.data();
    }
    // Also prunes records whose widget was destroyed elsewhere.
    std::erase_if(documents_, [&](const auto& d) { return d.second == &entry || d.first.isNull(); });
    // Runs pending deleteLater deletions now, so objects the add-in scheduled are destroyed before
    // the entry reports Unloaded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    entry.lib.reset(); // the library itself stays loaded (see connect)
    entry.state = State::Unloaded;
    entry.awaitingStartup = false;
}

void AddInManager::connectStartupAddIns()
{
    // Modes follow the header: start-up add-ins connect with ConnectStartup, so startupComplete
    // later reaches them.
    for (const QString& progId : progIds()) {
        if (loadAtStartup(progId))
            connect(progId, ConnectStartup);
    }
}

void AddInManager::startupComplete()
{
    for (const auto& entry : entries_) {
        if (entry->state != State::Connected || !entry->awaitingStartup)
            continue;
        // Cleared before the call, so an add-in that throws is not told twice.
        entry->awaitingStartup = false;
        try {
            QVariantList custom;
            entry->object->OnStartupComplete(custom);
        } catch (const std::exception& e) {
            entry->error = QString::fromUtf8(e.what());
            qCWarning(lcAddIns) << entry->progId << "failed at start-up completion:" << entry->error;
        }
    }
}

void AddInManager::disconnectAll(int mode)
{
    std::vector<Entry*> connected;
    for (const auto& entry : entries_) {
        if (entry->state == State::Connected)
            connected.push_back(entry.get());
    }
    // Orders 1, 2, 3 are disconnected as 3, 2, 1, so the first add-in connected goes last.
    std::sort(connected.begin(), connected.end(), [](Entry* a, Entry* b) { return a->order > b->order; });
    for (Entry* entry : connected)
        disconnect(entry->progId, mode);
}

QWidget* AddInManager::createDocument(const QString& progId)
{
    // Only entries with a live object are asked, in list order, and the first one that returns a
    // widget becomes its recorded maker.
    std::vector<Entry*> connected;
    for (const auto& entry : entries_) {
        if (entry->object)
            connected.push_back(entry.get());
    }
    for (Entry* entry : connected) {
        if (QWidget* document = entry->object->createDocument(progId)) {
            documents_.emplace_back(document, entry);
            return document;
        }
    }
    return nullptr;
}

AddInManager::State AddInManager::state(const QString& progId) const
{
    const Entry* entry = find(progId);
    return entry ? entry->state : State::Unloaded;
}

QString AddInManager::error(const QString& progId) const
{
    const Entry* entry = find(progId);
    return entry ? entry->error : QString();
}

QString AddInManager::friendlyName(const QString& progId) const
{
    const QString name = settings::get(settingsApplication(), progId, friendlyNameKey);
    // With no registered FriendlyName, the program identifier is returned.
    return name.isEmpty() ? progId : name;
}

QString AddInManager::description(const QString& progId) const
{
    return settings::get(settingsApplication(), progId, descriptionKey);
}

bool AddInManager::loadAtStartup(const QString& progId) const
{
    // A missing key reads as "0", so an unlisted add-in does not connect at start-up.
    return settings::get(settingsApplication(), listSection, progId, u"0"_s) == u"1"_s;
}

void AddInManager::setLoadAtStartup(const QString& progId, bool on)
{
    settings::save(settingsApplication(), listSection, progId, on ? u"1"_s : u"0"_s);
}

} // namespace tracelet::ide
