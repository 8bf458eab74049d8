# Precompiled headers: most of a test's or a window file's compile time goes to parsing the same
# Qt and GoogleTest headers. Each target of ours that builds on Qt or GoogleTest gets one header
# compiled once for it, holding the headers its sources include most; what goes in follows from
# what the target links, so a plain C++ target gets nothing of Qt (the engine stays Qt-free).
# Turn off with -DQUIVERLEAF_PCH=OFF (to check that every file includes what it uses).
#
# Off by default with GCC: GCC 12 forgets that the code it reads from a precompiled header comes
# from system headers, so its false -Warray-bounds findings inside std::string's inlined copies
# (which it keeps quiet about in system headers) become errors in our files.

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  option(QUIVERLEAF_PCH "Precompile the Qt and GoogleTest headers for each target" OFF)
else()
  option(QUIVERLEAF_PCH "Precompile the Qt and GoogleTest headers for each target" ON)
endif()

set(QUIVERLEAF_PCH_STD <string> <vector> <memory> <functional> <algorithm> <map> <optional>)
set(QUIVERLEAF_PCH_GTEST <gtest/gtest.h>)
set(QUIVERLEAF_PCH_QT_CORE <QObject> <QString> <QStringList> <QList> <QTimer> <QPointer> <QFile>
  <QFileInfo> <QDir> <QSettings> <QThread> <QEvent>)
set(QUIVERLEAF_PCH_QT_WIDGETS <QApplication> <QWidget> <QDialog> <QLineEdit> <QPushButton>
  <QPlainTextEdit> <QComboBox> <QLabel> <QMessageBox> <QMenu> <QMenuBar> <QAction> <QPainter>)
set(QUIVERLEAF_PCH_QT_TEST <QTest> <QSignalSpy> <QTemporaryDir>)

# Collects into out_var the libraries whose usage requirements reach target: its own links and,
# through them, every PUBLIC or INTERFACE link (not the link-only ones of static libraries).
function(quiverleaf_usage_libraries target out_var)
  set(seen "")
  get_target_property(pending ${target} LINK_LIBRARIES)
  if(NOT pending)
    set(pending "")
  endif()
  while(pending)
    list(POP_FRONT pending library)
    if(library MATCHES "^\\$<" OR library IN_LIST seen OR NOT TARGET ${library})
      continue()
    endif()
    list(APPEND seen ${library})
    get_target_property(aliased ${library} ALIASED_TARGET)
    if(aliased)
      list(APPEND seen ${aliased})
      set(library ${aliased})
    endif()
    get_target_property(more ${library} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND pending ${more})
    endif()
  endwhile()
  set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

function(quiverleaf_precompile_headers target)
  quiverleaf_usage_libraries(${target} libraries)
  set(headers "")
  if(GTest::gtest IN_LIST libraries OR GTest::gtest_main IN_LIST libraries OR GTest::GTest IN_LIST libraries)
    list(APPEND headers ${QUIVERLEAF_PCH_GTEST})
  endif()
  if(Qt6::Core IN_LIST libraries)
    list(APPEND headers ${QUIVERLEAF_PCH_QT_CORE})
  endif()
  if(Qt6::Widgets IN_LIST libraries)
    list(APPEND headers ${QUIVERLEAF_PCH_QT_WIDGETS})
  endif()
  if(Qt6::Test IN_LIST libraries)
    list(APPEND headers ${QUIVERLEAF_PCH_QT_TEST})
  endif()
  # A plain C++ target parses little, and a target of one source file parses its headers once
  # anyway: a header of their own would cost them more than it saves.
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources source_count)
  if(headers AND source_count GREATER 1)
    target_precompile_headers(${target} PRIVATE ${QUIVERLEAF_PCH_STD} ${headers})
  endif()
endfunction()

# Gives every compiled target under dir (and its subfolders) its precompiled header.
function(quiverleaf_precompile_headers_under dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      quiverleaf_precompile_headers(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    quiverleaf_precompile_headers_under(${subdir})
  endforeach()
endfunction()
