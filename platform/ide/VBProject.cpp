/*
 * Reads, edits and writes project files and keeps the set of open projects. A project holds its
 * project file as text lines and changes only the header above the first section line, through
 * projectValue, setProjectValue, insertProjectLine and replaceProjectLine, each of which marks it
 * unsaved. load turns Module, Class, Form and similar lines into components, fetching each file's
 * document through VBProjects::document so that projects listing one file share it, and keeps
 * components whose line did not change. Save first settles disk conflicts through the
 * environment's handler, then writes new and changed components, and writes the project file last.
 * VBProjects owns the projects, the open group's lines, and a map of weakly held documents keyed
 * by canonical path.
 */
#include "platform/ide/VBProject.h"

#include "platform/ide/RuntimeError.h"
#include "platform/ide/Vbe.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tracelet::ide {

namespace {

// The keys of component lines. componentSaved adds Reference and Object to them, so a new
// component line goes after the last existing component, reference or object line.
const QStringList componentKeys = {u"Form"_s,         u"Module"_s,       u"Class"_s,    u"UserControl"_s,
                                   u"PropertyPage"_s, u"UserDocument"_s, u"Designer"_s};

// Case-insensitive lookup from a project-file key to its ComponentType. Any other key gives 0,
// which load treats as "not a component line". MDI forms are also listed as Form and are only told
// apart later in load.
int componentType(const QString& key)
{
    static const QList<std::pair<QString, int>> types = {
        {u"Form"_s, VBForm},           {u"Module"_s, StdModule},       {u"Class"_s, ClassModule},
        {u"UserControl"_s, UserControl}, {u"PropertyPage"_s, PropPage}, {u"UserDocument"_s, DocObject},
        {u"Designer"_s, ActiveXDesigner}};
    for (const auto& [name, type] : types) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return type;
    }
    return 0;
}

// The key a line sets: the text before its first '=', without blanks.
QStringView keyOf(const QString& line)
{
    const qsizetype equals = line.indexOf(u'=');
    // "Module=modMain; modMain.bas" gives "Module". A line with no '=' gives the whole line
    // trimmed, so a blank line gives an empty key.
    return QStringView(line).first(equals < 0 ? line.size() : equals).trimmed();
}

// Every scan of lines_ stops at the first section line, so keys below it are never read or
// changed.
bool isSection(const QString& line) { return line.startsWith(u'['); }

// A group file starts with its header line, whatever its name says.
bool isGroupFile(QByteArrayView bytes)
{
    // A leading UTF-8 byte-order mark and surrounding whitespace are skipped before the
    // case-insensitive test of the first seven bytes.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    bytes = bytes.trimmed();
    return bytes.size() >= 7 && bytes.first(7).compare("VBGROUP", Qt::CaseInsensitive) == 0;
}

QString unquoted(QString value)
{
    value = value.trimmed();
    // Removes one pair of quotes: ` "Project1" ` gives Project1. A lone `"` has size 1 and is left
    // as it is.
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        value = value.mid(1, value.size() - 2);
    return value;
}

// StandardExe and any unknown number are written as "Exe", which Type() reads back as StandardExe.
QString projectTypeText(int type)
{
    switch (type) {
    case ActiveXExe: return u"OleExe"_s;
    case ActiveXDll: return u"OleDll"_s;
    case ActiveXControl: return u"Control"_s;
    default: return u"Exe"_s;
    }
}

} // namespace

// The environment's code page is copied into the CodePage member here, so the project keeps it for
// all later reads and writes.
VBProject::VBProject(VBProjects& collection)
    : collection_(collection), codePage_(collection.vbe().codePage()), components_(*this), references_(*this)
{
}

VBProject::~VBProject() = default;

std::unique_ptr<VBProject> VBProject::open(VBProjects& collection, const QString& fileName)
{
    auto project = std::make_unique<VBProject>(collection);
    // Made absolute first, because load resolves component paths against this file's directory and
    // Save writes back to it.
    project->fileName_ = QFileInfo(fileName).absoluteFilePath();
    project->load(textfile::read(project->fileName_));
    return project;
}

void VBProject::load(const QByteArray& bytes)
{
    // Opened as a project, a group file would be written back as one.
    if (isGroupFile(bytes))
        throw RuntimeError(InvalidFileFormat, fileName_ + QStringLiteral(" is a project group, not a project file"));
    // A component line the project file had before keeps its component.
    struct Listed {
        QString line;
        QString path;
        QString name;
        int type = 0;
        // The component already in this project whose entry is exactly this line. When it is set,
        // no document is read.
        VBComponent* open = nullptr;
        std::shared_ptr<ComponentDocument> document;
    };
    const TextLines lines = textfile::parse(bytes, codePage_);
    const QString dir = QFileInfo(fileName_).absolutePath();
    QList<Listed> listed;
    QStringList references;
    // Every file is read before anything changes, so a missing one leaves
    // the project as it was.
    for (const TextLine& line : lines) {
        if (isSection(line.text))
            break;
        const QString key = keyOf(line.text).toString();
        const QString value = line.text.section(u'=', 1);
        // Reference lines are kept whole and given to references_ only after the components are
        // settled.
        if (key.compare("Reference"_L1, Qt::CaseInsensitive) == 0) {
            references << line.text;
            continue;
        }
        Listed entry;
        entry.type = componentType(key);
        if (entry.type == 0)
            continue;
        // Only Module and Class lines carry "name; path". "Class=CFoo; Foo.cls" gives name CFoo
        // and path Foo.cls, while "Form=Main.frm" gives path Main.frm and an empty fallback name.
        const bool named = entry.type == StdModule || entry.type == ClassModule;
        entry.line = line.text;
        entry.name = named ? value.section(u';', 0, 0).trimmed() : QString();
        entry.path = named ? value.section(u';', 1).trimmed() : value.trimmed();
        // The match uses exact, case-sensitive text, so any edit to the line (even its spacing)
        // makes a new component with a freshly fetched document.
        entry.open = [&]() -> VBComponent* {
            for (VBComponent& component : components_) {
                if (component.projectEntry() == line.text)
                    return &component;
            }
            return nullptr;
        }();
        if (!entry.open)
            entry.document = collection_.document(textfile::resolve(dir, entry.path), codePage_);
        listed.append(entry);
    }

    // Every component is taken out so the new order follows the file. Kept ones are moved back,
    // which leaves null slots in `previous` that the last loop skips.
    std::vector<std::unique_ptr<VBComponent>> previous = components_.takeAll();
    for (Listed& entry : listed) {
        const auto kept = std::find_if(previous.begin(), previous.end(), [&](const auto& c) { return c.get() == entry.open; });
        if (kept != previous.end()) {
            components_.adopt(std::move(*kept));
            continue;
        }
        int type = entry.type;
        // A Form whose designer class is VB.MDIForm (compared without case) becomes VBMDIForm.
        if (type == VBForm && entry.document->source().designerClass().compare("VB.MDIForm"_L1, Qt::CaseInsensitive) == 0)
            type = VBMDIForm;
        auto component = std::make_unique<VBComponent>(components_, type, std::move(entry.document), entry.name);
        component->setProjectEntry(entry.line, entry.path);
        components_.adopt(std::move(component));
    }
    // Components whose line is gone are forgotten by the environment before `previous` destroys
    // them when the function returns.
    for (const auto& gone : previous) {
        if (gone)
            vbe().forget(*gone);
    }
    references_.clear();
    for (const QString& line : references)
        references_.adopt(line);
    // The lines and bytes become the baseline that settleDiskConflicts compares against. Header
    // edits made before a reload are replaced by the file's lines.
    lines_ = lines;
    diskBytes_ = bytes;
    saved_ = true;
}

std::unique_ptr<VBProject> VBProject::create(VBProjects& collection, int projectType, const QString& name)
{
    auto project = std::make_unique<VBProject>(collection);
    // For example, ActiveXDll with name "Project2" gives `Type=OleDll` and `Name="Project2"`, both
    // ending in CRLF. With no file name, Save throws until SaveAs gives one.
    project->lines_ = {{u"Type="_s + projectTypeText(projectType), LineEnd::CrLf},
                       {QStringLiteral("Name=\"%1\"").arg(name), LineEnd::CrLf}};
    project->saved_ = false;
    return project;
}

QString VBProject::Name() const
{
    // The quotes are stripped; a missing or empty Name gives "Project1".
    const QString name = unquoted(projectValue(u"Name"_s));
    return name.isEmpty() ? u"Project1"_s : name;
}

int VBProject::Type() const
{
    // Any value other than the three texts, including "Exe" or no Type line at all, gives
    // StandardExe.
    const QString type = projectValue(u"Type"_s).trimmed();
    for (int t : {ActiveXExe, ActiveXDll, ActiveXControl}) {
        if (type.compare(projectTypeText(t), Qt::CaseInsensitive) == 0)
            return t;
    }
    return StandardExe;
}

Vbe& VBProject::vbe() const { return collection_.vbe(); }

bool VBProject::Saved() const
{
    // A component that shares its document with another project reports that document's state, so
    // an edit made through either project makes both unsaved.
    return saved_ && std::all_of(components_.begin(), components_.end(), [](const VBComponent& c) { return c.Saved(); });
}

QString VBProject::projectValue(const QString& key) const
{
    for (const TextLine& line : lines_) {
        if (isSection(line.text))
            break;
        if (keyOf(line.text).compare(key, Qt::CaseInsensitive) == 0)
            return line.text.section(u'=', 1);
    }
    return {};
}

void VBProject::setProjectValue(const QString& key, const QString& value)
{
    for (TextLine& line : lines_) {
        if (isSection(line.text))
            break;
        if (keyOf(line.text).compare(key, Qt::CaseInsensitive) == 0) {
            // The key keeps its spelling in the file. checkHeld throws before the line changes
            // when the code page cannot hold the text.
            const QString text = keyOf(line.text).toString() + u'=' + value;
            codePage_.checkHeld(text);
            line.text = text;
            saved_ = false;
            return;
        }
    }
    // A key the header lacks is inserted after the Type line.
    insertProjectLine(key + u'=' + value, {u"Type"_s});
}

void VBProject::insertProjectLine(const QString& line, const QStringList& afterKeys)
{
    codePage_.checkHeld(line);
    // `at` ends as the last header line whose key is in afterKeys. If there is none, the new line
    // goes after a leading Type line, or else first.
    qsizetype at = -1;
    qsizetype end = 0;
    for (; end < lines_.size() && !isSection(lines_[end].text); ++end) {
        if (afterKeys.contains(keyOf(lines_[end].text), Qt::CaseInsensitive))
            at = end;
    }
    if (at < 0)
        at = (!lines_.isEmpty() && keyOf(lines_[0].text).compare("Type"_L1, Qt::CaseInsensitive) == 0) ? 0 : -1;
    const LineEnd lineEnd = textfile::neighbourEnd(lines_, at + 1, [](const TextLine& l) { return l.end; });
    if (at >= 0 && lines_[at].end == LineEnd::None) {
        lines_[at].end = lineEnd;
        lines_.insert(at + 1, {line, LineEnd::None});
    } else {
        lines_.insert(at + 1, {line, lineEnd});
    }
    saved_ = false;
}

void VBProject::replaceProjectLine(const QString& oldLine, const QString& newLine)
{
    // Only the first exact match is replaced. With no match, nothing changes and saved_ stays as
    // it was.
    for (TextLine& line : lines_) {
        if (line.text == oldLine) {
            codePage_.checkHeld(newLine);
            line.text = newLine;
            saved_ = false;
            return;
        }
    }
}

// Forwards the change as the environment's codeChanged signal.
void VBProject::componentChanged(VBComponent& component) { emit vbe().codeChanged(&component); }

QString VBProject::componentPath(const VBComponent& component) const
{
    const QString dir = QFileInfo(fileName_).absolutePath();
    // The path stays as the project file spelled it while it still resolves to the component's
    // file. Otherwise it becomes relative with backslashes: with the project in C:/p and the file
    // at C:/p/src/A.bas, it gives "src\A.bas".
    if (!component.projectPath().isEmpty() && textfile::resolve(dir, component.projectPath()) == component.FileName())
        return component.projectPath();
    return QDir(dir).relativeFilePath(component.FileName()).replace(u'/', u'\\');
}

void VBProject::componentSaved(VBComponent& component)
{
    // A project without a file has nowhere to record the component.
    if (fileName_.isEmpty())
        return;
    const QString path = componentPath(component);
    // A new entry is inserted, and a moved file gets its line rewritten. Storing the entry
    // afterwards lets load match this exact line and keep the component on a reload.
    if (component.projectEntry().isEmpty()) {
        const QString entry = component.standardEntry(path);
        QStringList after = componentKeys;
        after << u"Reference"_s << u"Object"_s;
        insertProjectLine(entry, after);
        component.setProjectEntry(entry, path);
    } else if (path != component.projectPath()) {
        const QString entry = component.standardEntry(path);
        replaceProjectLine(component.projectEntry(), entry);
        component.setProjectEntry(entry, path);
    }
}

std::optional<VBProject::Settlement> VBProject::settleDiskConflicts()
{
    auto ask = [&](const QString& file) {
        const DiskConflictHandler& handler = vbe().diskConflictHandler();
        if (!handler)
            throw RuntimeError(PathFileAccess, QStringLiteral("%1 changed on disk since it was read").arg(file));
        return handler(file);
    };
    Settlement settled;
    // A document shared by several components is asked about only once. Saved documents are not
    // written, so they are not checked.
    std::vector<const ComponentDocument*> seen;
    for (VBComponent& component : components_) {
        ComponentDocument& document = component.document();
        if (document.saved() || std::find(seen.begin(), seen.end(), &document) != seen.end())
            continue;
        seen.push_back(&document);
        if (!document.changedOnDisk())
            continue;
        const DiskConflict answer = ask(document.fileName());
        if (answer == DiskConflict::Cancel)
            return std::nullopt;
        if (answer == DiskConflict::Reload)
            settled.reload.push_back(&document);
    }
    const bool newComponents = std::any_of(components_.begin(), components_.end(),
                                           [](const VBComponent& c) { return c.FileName().isEmpty(); });
    // The project file is checked only when it will be written: either its header changed, or
    // never-saved components will add their lines to it.
    if ((!saved_ || newComponents) && textfile::changedOnDisk(fileName_, diskBytes_)) {
        const DiskConflict answer = ask(fileName_);
        if (answer == DiskConflict::Cancel)
            return std::nullopt;
        settled.reloadProject = answer == DiskConflict::Reload;
    }
    return settled;
}

bool VBProject::Save()
{
    if (fileName_.isEmpty())
        throw RuntimeError(InvalidCall, QStringLiteral("the project %1 was never saved").arg(Name()));
    // Every question is answered before anything is written, so a Cancel leaves all files
    // untouched.
    const std::optional<Settlement> settled = settleDiskConflicts();
    if (!settled)
        return false;
    for (ComponentDocument* document : settled->reload)
        document->reload();
    // Reloading the project keeps the components whose line is unchanged, together with their
    // edits.
    if (settled->reloadProject)
        load(textfile::read(fileName_));
    const QDir dir = QFileInfo(fileName_).absoluteDir();
    for (VBComponent& component : components_) {
        if (component.FileName().isEmpty()) {
            const QString ext = VBComponent::extension(component.Type());
            QString file = dir.filePath(component.Name() + ext);
            // If "Module1<ext>" exists, the next candidates are "Module11<ext>", "Module12<ext>"
            // and so on, up to the first free name.
            for (int n = 1; QFileInfo::exists(file); ++n)
                file = dir.filePath(component.Name() + QString::number(n) + ext);
            component.SaveAs(file);
        } else if (!component.Saved()) {
            component.SaveAs(component.FileName());
        }
    }
    if (!saved_) {
        // Saving new components added their lines to the project file.
        const QByteArray bytes = textfile::serialize(lines_, codePage_, fileName_);
        textfile::write(fileName_, bytes);
        // The written bytes become the baseline for the next conflict check.
        diskBytes_ = bytes;
        saved_ = true;
    }
    // Emitted even when no file needed writing.
    emit vbe().projectsChanged();
    return true;
}

void VBProject::SaveAs(const QString& fileName)
{
    fileName_ = QFileInfo(fileName).absoluteFilePath();
    // Components already on disk get their paths rebased to the new project location. Never-saved
    // ones get their lines when Save writes them.
    for (VBComponent& component : components_) {
        if (!component.FileName().isEmpty())
            componentSaved(component);
    }
    saved_ = false;
    diskBytes_.reset(); // the user chose the file: it is written as it is
    Save();
}

VBProjects::~VBProjects() = default;

std::shared_ptr<ComponentDocument> VBProjects::document(const QString& fileName, const CodePage& codePage)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // The canonical path is empty for a missing file, which skips the lookup and goes to the read,
    // which fails there. A remembered document counts only while it is alive and still has the
    // file name it was recorded with.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty()) {
        const KnownDocument known = documents_.value(canonical);
        std::shared_ptr<ComponentDocument> document = known.document.lock();
        if (document && document->fileName() == known.fileName)
            return document;
    }
    const QByteArray bytes = textfile::read(path);
    auto document = std::make_shared<ComponentDocument>(path, ModuleSource::parse(bytes, codePage), bytes);
    remember(document);
    return document;
}

void VBProjects::remember(const std::shared_ptr<ComponentDocument>& document)
{
    const QString canonical = QFileInfo(document->fileName()).canonicalFilePath();
    // Only files that exist are recorded; an existing record for that path is replaced.
    if (!canonical.isEmpty())
        documents_.insert(canonical, {document, document->fileName()});
}

VBProject& VBProjects::Item(int index) const { return itemAt(items_, index); }

VBProject& VBProjects::Item(const QString& name) const { return itemNamed(items_, name, &VBProject::Name); }

VBProject* VBProjects::find(const QString& name) const { return findNamed(items_, name, &VBProject::Name); }

VBProject& VBProjects::AddFromFile(const QString& fileName)
{
    // Only a .vbg suffix (in any case) opens a group. Everything else goes through open, whose
    // load rejects group content.
    if (QFileInfo(fileName).suffix().compare("vbg"_L1, Qt::CaseInsensitive) != 0)
        return adopt(VBProject::open(*this, fileName));
    // Read the whole group first, so a missing project leaves nothing half open.
    const TextLines lines = textfile::parse(textfile::read(fileName), vbe_.codePage());
    const QString dir = QFileInfo(fileName).absolutePath();
    std::vector<std::unique_ptr<VBProject>> projects;
    qsizetype startup = 0;
    for (const TextLine& line : lines) {
        const QStringView key = keyOf(line.text);
        // Both Project and StartupProject lines name members. With Project=A.vbp followed by
        // StartupProject=B.vbp, startup is 1; without a StartupProject line it is 0.
        const bool isStartup = key.compare("StartupProject"_L1, Qt::CaseInsensitive) == 0;
        if (!isStartup && key.compare("Project"_L1, Qt::CaseInsensitive) != 0)
            continue;
        if (isStartup)
            startup = qsizetype(projects.size());
        const QString member = textfile::resolve(dir, line.text.section(u'=', 1).trimmed());
        // A group lists project files only.
        if (QFileInfo(member).suffix().compare("vbp"_L1, Qt::CaseInsensitive) != 0)
            throw RuntimeError(InvalidFileFormat,
                               QStringLiteral("%1 (listed in %2) is not a project file").arg(member, fileName));
        projects.push_back(VBProject::open(*this, member));
    }
    if (projects.empty())
        throw RuntimeError(FileNotFound, QStringLiteral("no project in %1").arg(fileName));
    // Group state is set only after every member opened, and it replaces any earlier group.
    groupFileName_ = QFileInfo(fileName).absoluteFilePath();
    groupLines_ = lines;
    // Read before adopting, because adopt makes the first adopted project active; the start-up
    // project then replaces it.
    const bool hadActive = vbe_.hasActiveVBProject();
    VBProject* start = projects[std::size_t(startup)].get();
    for (auto& project : projects)
        adopt(std::move(project));
    if (!hadActive)
        vbe_.setActiveVBProject(start);
    return *start;
}

VBProject& VBProjects::Add(int projectType)
{
    QString name;
    // With Project1 and Project3 open, this picks Project2.
    for (int n = 1; find(name = u"Project"_s + QString::number(n)); ++n) {
    }
    return adopt(VBProject::create(*this, projectType, name));
}

VBProject& VBProjects::adopt(std::unique_ptr<VBProject> project)
{
    items_.push_back(std::move(project));
    VBProject& added = *items_.back();
    if (!vbe_.hasActiveVBProject())
        vbe_.setActiveVBProject(&added);
    emit vbe_.projectsChanged();
    return added;
}

void VBProjects::Remove(VBProject& project)
{
    vbe_.forget(project);
    std::erase_if(items_, [&](const auto& p) { return p.get() == &project; });
    // Drops map entries whose document no project holds any more.
    documents_.removeIf([](const auto& entry) { return entry.value().document.expired(); });
    if (items_.empty()) {
        groupFileName_.clear();
        groupLines_.clear();
    }
    emit vbe_.projectsChanged();
}

void VBProjects::clear()
{
    // Removes from the back, so each call erases the last element.
    while (!items_.empty())
        Remove(*items_.back());
}

} // namespace tracelet::ide
