#pragma once

#include "services/support/result.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace ql {

// Creates controls of the component libraries by programmatic name ("Library.Class").
// The libraries are Qt plugins in the program's plugin folders; each plugin's metadata lists
// the names it creates, so a library is only loaded when one of its classes is asked for.
class ComponentRegistry {
  public:
    // plugins/ beside the program (the build tree), then ../lib/quiverleaf/plugins (installed).
    static QStringList DefaultPluginFolders();

    explicit ComponentRegistry(QStringList pluginFolders = DefaultPluginFolders());

    // A new control of that name with the given parent (never null). An error, with a message
    // naming the library, when no library provides the name or the library cannot be loaded.
    Result<QWidget*> CreateControl(const QString& programmaticName, QWidget* parent) const;

    // The plugin file that provides programmaticName, or "" when none does.
    QString FindLibraryFile(const QString& programmaticName) const;

  private:
    QStringList pluginFolders_;
};

} // namespace ql
