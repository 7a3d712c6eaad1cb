#pragma once

#include <QString>

// One address (application, section, key) of the settings store and one
// value. RegGet reads the value anew each time (empty text when the key is
// absent); RegSave writes it at once. A store failure passes to the caller.
namespace tracelet::viewer {

class Registry {
public:
    const QString& Appname() const { return appname_; }
    void setAppname(const QString& appname) { appname_ = appname; }
    const QString& Section() const { return section_; }
    void setSection(const QString& section) { section_ = section; }
    const QString& Key() const { return key_; }
    void setKey(const QString& key) { key_ = key; }

    const QString& Setting() const { return setting_; }
    void setSetting(const QString& setting) { setting_ = setting; }
    // A number is kept as its decimal text.
    void setSetting(qint64 number) { setting_ = QString::number(number); }

    void RegGet();
    void RegSave();

private:
    QString appname_;
    QString section_;
    QString key_;
    QString setting_;
};

} // namespace tracelet::viewer
