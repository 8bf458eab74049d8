#pragma once

// An in-memory property bag: the form in which a container keeps a control's stored layout.

#include <framewick/property_bag.h>

#include <QList>
#include <QPair>
#include <QStringList>

namespace framewick {

class VariantPropertyBag final : public PropertyBag {
  public:
    QVariant readProperty(const QString& name, const QVariant& defaultValue) const override {
        const qsizetype at = indexOf(name);
        return at < 0 ? defaultValue : entries_[at].second;
    }

    void writeProperty(const QString& name, const QVariant& value, const QVariant& defaultValue) override {
        const qsizetype at = indexOf(name);
        if (value == defaultValue) {
            if (at >= 0)
                entries_.removeAt(at);
        } else if (at >= 0) {
            entries_[at].second = value;
        } else {
            entries_.append({name, value});
        }
    }

    // The stored names in the order they were first written.
    QStringList names() const {
        QStringList result;
        for (const auto& entry : entries_)
            result.append(entry.first);
        return result;
    }

    bool isEmpty() const { return entries_.isEmpty(); }

  private:
    qsizetype indexOf(const QString& name) const {
        for (qsizetype i = 0; i < entries_.size(); ++i) {
            if (entries_[i].first.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    QList<QPair<QString, QVariant>> entries_;
};

} // namespace framewick
