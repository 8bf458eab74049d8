// The library's published facts and its creation by name through the component registry.

#include "tests/panel/panel_fixture.h"

#include <QJsonObject>
#include <QMetaClassInfo>
#include <QMetaProperty>
#include <QPluginLoader>

namespace paneltest {
namespace {

// Gives a null string for a name that is not there, so a missing fact shows up as a failed
// comparison and not as a read at index -1.
QString ClassInfo(const QMetaObject* meta, const char* name) {
    const int index = meta->indexOfClassInfo(name);
    return index < 0 ? QString() : QString::fromUtf8(meta->classInfo(index).value());
}

TEST_F(PanelTest, TypeFactsAreInTheMetaObject) {
    const QMetaObject* meta = widget->metaObject();
    EXPECT_EQ(ClassInfo(meta, "TypeLibrary"), "Framewick");
    EXPECT_EQ(ClassInfo(meta, "TypeLibraryVersion"), "1.0");
    EXPECT_EQ(ClassInfo(meta, "TypeLibraryHelpString"), "Ombrelle - Panel control 1.00");
    EXPECT_EQ(ClassInfo(meta, "ProgrammaticName"), "Framewick.Panel");
    for (const char* help : {"CoClassHelpString", "DefaultInterfaceHelpString", "EventInterfaceHelpString",
                             "EnumerationHelpString"})
        EXPECT_EQ(ClassInfo(meta, help), "Panel control") << help;
    // Help texts of single properties are stored under the property's name, a dot and HelpString.
    EXPECT_EQ(ClassInfo(meta, "BorderStyle.HelpString"),
              QString::fromUtf8("Устанавливает/возвращает цвет тип бордюрчика"));
    EXPECT_EQ(ClassInfo(meta, "DarkShadow3DColor.HelpString"),
              QString::fromUtf8("Устанавливает/возвращает тёмный цвет 3D тени"));
    // BackColor has no help text, and this pins its absence.
    EXPECT_TRUE(ClassInfo(meta, "BackColor.HelpString").isEmpty());

    QStringList properties;
    // Starting at propertyOffset skips what the class inherits from QWidget and its bases. The
    // list is compared in order, so moving a property declaration fails the test as surely as
    // removing one.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        properties.append(QString::fromLatin1(meta->property(i).name()));
    EXPECT_EQ(properties, QStringList({"BorderStyle", "BackColor", "AmbientBackColor", "FlatShadowColor",
                                       "FlatFrameColor", "Light3DColor", "Highlight3DColor", "Shadow3DColor",
                                       "DarkShadow3DColor", "MouseIcon", "MousePointer"}));
}

TEST(ComponentRegistry, PluginMetadataNamesTheClassAndVersion) {
    const QString file = ql::ComponentRegistry().FindLibraryFile(QStringLiteral("framewick.panel"));
    ASSERT_FALSE(file.isEmpty());
    // The metadata can be read from the file without loading the plugin. Qt keeps the plugin's own
    // JSON under the key MetaData, beside entries such as the interface id.
    const QJsonObject meta = QPluginLoader(file).metaData().value(QLatin1String("MetaData")).toObject();
    EXPECT_EQ(meta.value(QLatin1String("Version")).toString(), "1.0.4");
    EXPECT_EQ(meta.value(QLatin1String("Description")).toString(), "Ombrelle - Panel control 1.00");
}

TEST(ComponentRegistry, MissingLibraryIsNamedInTheError) {
    struct Case {
        ql::ComponentRegistry registry;
        QString name;
        // The quotes are part of the expected text: an error that merely repeats "Framewick.Panel"
        // in quotes does not contain "Framewick" with a quote on both sides.
        QString library;
    };
    // Three ways to fail: no such library, a known library without the class, and a known name
    // looked up in a directory that does not exist.
    const Case cases[] = {
        {ql::ComponentRegistry(), QStringLiteral("Nowhere.Widget"), QStringLiteral("\"Nowhere\"")},
        {ql::ComponentRegistry(), QStringLiteral("Framewick.NoSuchClass"), QStringLiteral("\"Framewick\"")},
        {ql::ComponentRegistry(QStringList{QStringLiteral("/nonexistent/plugins")}),
         QStringLiteral("Framewick.Panel"), QStringLiteral("\"Framewick\"")},
    };
    for (const Case& c : cases) {
        const ql::Result<QWidget*> created = c.registry.CreateControl(c.name, nullptr);
        // Value() is read after success alone; on failure the pointer stays null and the checks
        // below report the rest.
        QWidget* control = created ? created.Value() : nullptr;
        const QString error = QString::fromStdString(created.ErrorText());
        EXPECT_FALSE(created);
        EXPECT_EQ(control, nullptr);
        EXPECT_TRUE(error.contains(c.library)) << error.toStdString();
    }
}

TEST(ComponentRegistry, ProgrammaticNameIsMatchedWithoutRegardToCase) {
    const ql::Result<QWidget*> created =
        ql::ComponentRegistry().CreateControl(QStringLiteral("framewick.PANEL"), nullptr);
    ASSERT_TRUE(created) << created.ErrorText();
    QWidget* control = created.Value();
    // Created without a parent, the control belongs to the caller, so the test deletes it. It also
    // outlives the temporary registry that made it.
    std::unique_ptr<QWidget> owner(control);
    // The class is compared by name, since its type is not available to this binary.
    EXPECT_STREQ(control->metaObject()->className(), "framewick::Panel");
}

} // namespace
} // namespace paneltest
