/*
 * Finds the plugin that offers a control's programmatic name and has that plugin's factory build
 * the control. CreateControl first asks FindLibraryFile, which walks the folders and compares the
 * name with each library's metadata through ProvidesClass. Only the matching file is then loaded
 * and its factory called. Nothing is cached, so each request scans the folders again, and each
 * failure comes back as an Error that quotes the requested name.
 */
#include "ui/registry/component_registry.h"

#include <framewick/control_factory.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>
#include <QWidget>

namespace ql {

namespace {

// The library part of a programmatic name: "Framewick" for "Framewick.Panel".
QString LibraryName(const QString& programmaticName) {
    // A name without a dot comes back whole. The result only words error messages; the search
    // compares the full name.
    return programmaticName.section(QLatin1Char('.'), 0, 0);
}

bool ProvidesClass(const QJsonObject& metaData, const QString& programmaticName) {
    // A library that is no Qt plugin has empty metadata, so its IID reads as "" and it is turned
    // down here.
    if (metaData.value(QLatin1String("IID")).toString() != QLatin1String(FRAMEWICK_CONTROL_FACTORY_IID))
        return false;
    const QJsonArray names =
        metaData.value(QLatin1String("MetaData")).toObject().value(QLatin1String("ClassNames")).toArray();
    for (const auto& name : names) {
        // Case is ignored, so "framewick.panel" matches a listed "Framewick.Panel"; the factory
        // later receives the caller's spelling.
        if (name.toString().compare(programmaticName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QStringList ComponentRegistry::DefaultPluginFolders() {
    const QDir programDir(QCoreApplication::applicationDirPath());
    // cleanPath resolves the ".." in the text: from /opt/app/bin the second folder becomes
    // /opt/app/lib/quiverleaf/plugins.
    return {QDir::cleanPath(programDir.filePath(QStringLiteral("plugins"))),
            QDir::cleanPath(programDir.filePath(QStringLiteral("../lib/quiverleaf/plugins")))};
}

ComponentRegistry::ComponentRegistry(QStringList pluginFolders) : pluginFolders_(std::move(pluginFolders)) {}

QString ComponentRegistry::FindLibraryFile(const QString& programmaticName) const {
    for (const QString& folder : pluginFolders_) {
        // A missing folder yields an empty list and is passed over. Sorting by name settles which
        // file wins when two list the same class; an earlier folder beats a later one.
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            if (!QLibrary::isLibrary(file.fileName()))
                continue;
            // Reading the metadata does not load the library.
            const QPluginLoader loader(file.absoluteFilePath());
            if (ProvidesClass(loader.metaData(), programmaticName))
                return file.absoluteFilePath();
        }
    }
    return {};
}

Result<QWidget*> ComponentRegistry::CreateControl(const QString& programmaticName, QWidget* parent) const {
    const QString library = LibraryName(programmaticName);
    const QString fileName = FindLibraryFile(programmaticName);
    if (fileName.isEmpty()) {
        return Error{QStringLiteral("Cannot create \"%1\": the control library \"%2\" was not found in %3.")
                         .arg(programmaticName, library, pluginFolders_.join(QStringLiteral(", ")))
                         .toStdString()};
    }

    QPluginLoader loader(fileName);
    // instance() is what loads the library. It returns null on failure, which the cast passes on,
    // so one test covers both a failed load and a root object of another type.
    auto* factory = qobject_cast<framewick::ControlFactory*>(loader.instance());
    if (factory == nullptr) {
        return Error{
            QStringLiteral("Cannot create \"%1\": the control library \"%2\" (%3) could not be loaded: %4")
                .arg(programmaticName, library, fileName, loader.errorString())
                .toStdString()};
    }
    // The library stays loaded for the rest of the run: its controls may live that long.
    QWidget* control = factory->createControl(programmaticName, parent);
    // Metadata is only the plugin's claim; the factory can still return null, and callers are
    // promised a control that is never null.
    if (control == nullptr) {
        return Error{
            QStringLiteral("Cannot create \"%1\": the control library \"%2\" (%3) does not provide it.")
                .arg(programmaticName, library, fileName)
                .toStdString()};
    }
    return control;
}

} // namespace ql
