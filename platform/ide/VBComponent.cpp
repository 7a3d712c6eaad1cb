/*
 * A project component: its name, type and the shared ComponentDocument holding its source, plus
 * the VBComponents collection that adds and finds them. Several components can show one document,
 * so a rename checks every one of them, then sets their names, the VB_Name attribute and designer
 * name, their project lines and the Startup value, in that order. SaveAs copies a shared document
 * before writing to a new path. newSource builds a new component's text and parses it, so its
 * header is found as in a file read from disk.
 */
#include "platform/ide/VBComponent.h"

#include "platform/ide/RuntimeError.h"
#include "platform/ide/VBProject.h"
#include "platform/ide/VbText.h"
#include "platform/ide/Vbe.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tracelet::ide {

namespace {

QString projectKey(int type)
{
    // Both form types use "Form"; any type not listed uses "Designer".
    switch (type) {
    case StdModule: return u"Module"_s;
    case ClassModule: return u"Class"_s;
    case VBForm:
    case VBMDIForm: return u"Form"_s;
    case PropPage: return u"PropertyPage"_s;
    case UserControl: return u"UserControl"_s;
    case DocObject: return u"UserDocument"_s;
    default: return u"Designer"_s;
    }
}

QString baseName(int type)
{
    // Every type but module and class gets the "Form" prefix.
    switch (type) {
    case StdModule: return u"Module"_s;
    case ClassModule: return u"Class"_s;
    default: return u"Form"_s;
    }
}

} // namespace

VBComponent::VBComponent(VBComponents& collection, int type, std::shared_ptr<ComponentDocument> document,
                         QString projectName)
    : collection_(collection), type_(type), document_(std::move(document)), code_(*this)
{
    // The project's name is only a fallback when VB_Name is missing or empty.
    name_ = document_->source().attribute(u"VB_Name"_s);
    if (name_.isEmpty())
        name_ = std::move(projectName);
    document_->attach(*this);
}

VBComponent::~VBComponent() { document_->detach(*this); }

void VBComponent::checkNameFree(const QString& name) const
{
    const VBComponent* other = collection_.find(name);
    // Finding this component itself is no conflict; the project's own name is refused without
    // regard to case.
    if ((other && other != this) || collection_.Parent().Name().compare(name, Qt::CaseInsensitive) == 0)
        throw RuntimeError(NameConflict, name);
}

void VBComponent::setName(const QString& name)
{
    if (!vbtext::isIdentifier(name, document_->source().codePage()))
        throw RuntimeError(InvalidPropertyValue, name);
    if (name == name_)
        return;
    document_->source().codePage().checkHeld(name);
    // Every component showing the document is checked before any name changes.
    const std::vector<VBComponent*> showing = document_->components();
    for (const VBComponent* component : showing)
        component->checkNameFree(name);
    const QString oldName = name_;
    for (VBComponent* component : showing)
        component->name_ = name;
    editSource([&](ModuleSource& source) {
        source.setAttribute(u"VB_Name"_s, name);
        source.setDesignerName(name);
    });
    for (VBComponent* component : showing)
        component->renamed(oldName, name);
    emit collection_.Parent().vbe().projectsChanged();
}

// The project's lines that name the component follow a new name.
void VBComponent::renamed(const QString& oldName, const QString& name)
{
    VBProject& project = collection_.Parent();
    if (!entry_.isEmpty()) {
        // Module and class lines carry the name ("Module=Module1; Module1.bas"), so they are
        // rebuilt; other types name only the path and keep their line.
        const QString entry = (type_ == StdModule || type_ == ClassModule) ? standardEntry(projectPath_) : entry_;
        project.replaceProjectLine(entry_, entry);
        entry_ = entry;
    }
    // Startup holds a quoted name: "Form1" in quotes becomes "Form2" in quotes.
    if (project.projectValue(u"Startup"_s) == u'"' + oldName + u'"')
        project.setProjectValue(u"Startup"_s, u'"' + name + u'"');
}

void VBComponent::SaveAs(const QString& fileName)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // Other components keep the old document and file, while this one alone moves to the copy.
    if (document_->components().size() > 1 && path != document_->fileName()) {
        auto copy = std::make_shared<ComponentDocument>(QString(), document_->source(), std::nullopt);
        document_->detach(*this);
        document_ = std::move(copy);
        document_->attach(*this);
    }
    // A new file takes the project file's mode.
    document_->write(path, collection_.Parent().FileName());
    collection_.Parent().Collection().remember(document_);
    collection_.Parent().componentSaved(*this);
}

void VBComponent::editSource(const std::function<void(ModuleSource&)>& edit) { document_->edit(edit); }

void VBComponent::documentChanged() { collection_.Parent().componentChanged(*this); }

void VBComponent::setProjectEntry(const QString& entry, const QString& path)
{
    entry_ = entry;
    projectPath_ = path;
}

QString VBComponent::standardEntry(const QString& path) const
{
    const QString key = projectKey(type_);
    if (type_ == StdModule || type_ == ClassModule)
        return key + u'=' + name_ + "; "_L1 + path;
    return key + u'=' + path;
}

QString VBComponent::extension(int type)
{
    switch (type) {
    case StdModule: return u".bas"_s;
    case ClassModule: return u".cls"_s;
    case PropPage: return u".pag"_s;
    case UserControl: return u".ctl"_s;
    case DocObject: return u".dob"_s;
    case ActiveXDesigner: return u".Dsr"_s;
    default: return u".frm"_s;
    }
}

ModuleSource VBComponent::newSource(int type, const QString& name, bool optionExplicit, const CodePage& codePage)
{
    QStringList lines;
    if (type == ClassModule) {
        // A class header is a BEGIN...END block with no class or name words, so no designer is
        // found in it.
        lines << u"VERSION 1.0 CLASS"_s << u"BEGIN"_s << u"  MultiUse = -1  'True"_s
              << u"  Persistable = 0  'NotPersistable"_s << u"  DataBindingBehavior = 0  'vbNone"_s
              << u"  DataSourceBehavior  = 0  'vbNone"_s << u"  MTSTransactionMode  = 0  'NotAnMTSObject"_s
              << u"END"_s;
    } else if (type == VBForm) {
        lines << u"VERSION 5.00"_s << QStringLiteral("Begin VB.Form %1 ").arg(name)
              << QStringLiteral("   Caption         =   \"%1\"").arg(name) << u"   ClientHeight    =   3195"_s
              << u"   ClientLeft      =   60"_s << u"   ClientTop       =   345"_s << u"   ClientWidth     =   4680"_s
              << QStringLiteral("   LinkTopic       =   \"%1\"").arg(name) << u"   ScaleHeight     =   3195"_s
              << u"   ScaleWidth      =   4680"_s << u"   StartUpPosition =   3  'Windows Default"_s << u"End"_s;
    }
    lines << QStringLiteral("Attribute VB_Name = \"%1\"").arg(name);
    // A form is not creatable and has a predeclared id; a class the reverse.
    if (type == ClassModule || type == VBForm) {
        lines << u"Attribute VB_GlobalNameSpace = False"_s
              << (type == VBForm ? u"Attribute VB_Creatable = False"_s : u"Attribute VB_Creatable = True"_s)
              << (type == VBForm ? u"Attribute VB_PredeclaredId = True"_s : u"Attribute VB_PredeclaredId = False"_s)
              << u"Attribute VB_Exposed = False"_s;
    }
    if (optionExplicit)
        lines << u"Option Explicit"_s;
    TextLines text;
    for (const QString& line : lines)
        text.append({line, LineEnd::CrLf});
    // Serializing with CR LF and parsing again hides the header as in a read file; a name the code
    // page cannot hold throws 5 here.
    return ModuleSource::parse(textfile::serialize(text, codePage), codePage);
}

VBComponent& VBComponents::Item(int index) const { return itemAt(items_, index); }

VBComponent& VBComponents::Item(const QString& name) const { return itemNamed(items_, name, &VBComponent::Name); }

VBComponent* VBComponents::find(const QString& name) const { return findNamed(items_, name, &VBComponent::Name); }

VBComponent& VBComponents::Add(int componentType)
{
    // Only modules, classes and forms can be added.
    if (componentType != StdModule && componentType != ClassModule && componentType != VBForm)
        throw RuntimeError(InvalidCall, QStringLiteral("component type %1").arg(componentType));
    const QString base = baseName(componentType);
    QString name;
    // Numbers count up from 1 until the name is neither a component's nor the project's: with
    // Module1 and Module2 taken, a module gets Module3.
    for (int n = 1;; ++n) {
        name = base + QString::number(n);
        if (!find(name) && parent_.Name().compare(name, Qt::CaseInsensitive) != 0)
            break;
    }
    auto document = std::make_shared<ComponentDocument>(
        QString(), VBComponent::newSource(componentType, name, parent_.vbe().requireVariableDeclaration(), parent_.codePage()),
        std::nullopt);
    VBComponent& component = adopt(std::make_unique<VBComponent>(*this, componentType, std::move(document), name));
    parent_.componentChanged(component);
    emit parent_.vbe().projectsChanged();
    return component;
}

VBComponent& VBComponents::adopt(std::unique_ptr<VBComponent> component)
{
    items_.push_back(std::move(component));
    return *items_.back();
}

} // namespace tracelet::ide
