#pragma once
// The DOR inspector: the frontmost document record field by field, kept
// current while the panel is visible. Long values (the extracted text, the
// source, the messages) are rows of at most 1,000 characters in a scrolling
// list; their copy button puts the whole value on the clipboard.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QPointer>
#include <QUrl>

#include "Velmora/developer/DeveloperLists.h"
#include "Velmora/developer/DeveloperWindow.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"
#include "Zudevoz/capture/DOR.h"

namespace velmora::app {

class DORInspectorView : public QWidget {
public:
    class ViewModel {
    public:
        struct InspectedDOR {
            std::string id;
            QDateTime createdOn;
            QDateTime lastUpdated;
            std::string title;
            QUrl deepLink;
            zudevoz::DOR::DORType type = zudevoz::DOR::DORType::abstract;
            std::string application;
            std::vector<QString> extracted;
            std::vector<QString> source;
            std::vector<QString> messages;
            std::optional<zudevoz::DOR::ContentType> contentType;
            std::optional<zudevoz::DOR::ItemType> itemType;

            // None without a record.
            static std::optional<InspectedDOR> from(const std::shared_ptr<zudevoz::DOR>& dor);
            // A value of the record's data as rows: none for null or an empty
            // text, else its text (pretty JSON for containers, "/" unescaped)
            // in consecutive pieces of at most 1,000 characters.
            static std::vector<QString> chunks(const JSON& value);
        };
        using Inspected = std::shared_ptr<const InspectedDOR>;

        // Follows the frontmost record at once; shows what arrives only while
        // `panel` is visible.
        static std::shared_ptr<ViewModel> make(QWidget* panel);

        CurrentValueSubject<Inspected> inspectedDOR{nullptr};

        // Main thread: the frontmost record now, whatever the panel shows.
        void refresh();
        void observeFrontmostDOR();

    private:
        ViewModel() = default;
        QPointer<QWidget> panel_;
        std::weak_ptr<ViewModel> self_;
        Cancellable frontmostDORSubscription_;
    };

    // A titled long value: nothing at all without rows.
    class LongTextView : public QWidget {
    public:
        LongTextView(const QString& title, std::vector<QString> text, QWidget* parent = nullptr);
        // None without rows.
        const developer::TextRows* rows() const { return rows_; }
        // The whole value on the clipboard.
        void copy() const;

    private:
        developer::TextRows* rows_ = nullptr;
    };

    explicit DORInspectorView(std::shared_ptr<ViewModel> viewModel, QWidget* parent = nullptr);
    ViewModel& viewModel() const { return *viewModel_; }

    // The text of a date inserted as it is.
    static QString dateText(const QDateTime& date);

private:
    void render(const ViewModel::Inspected& inspected);

    std::shared_ptr<ViewModel> viewModel_;
    QWidget* content_ = nullptr;
    std::vector<Cancellable> subs_;
};

class DORInspectorPanel : public DeveloperWindow {
public:
    DORInspectorPanel();
    // Showing reloads the frontmost record first, so it never opens on stale content.
    void setIsVisible(bool visible);
    DORInspectorView::ViewModel* viewModel() const { return viewModel_.get(); }
    DORInspectorView* view() const { return view_; }

private:
    std::shared_ptr<DORInspectorView::ViewModel> viewModel_;
    DORInspectorView* view_ = nullptr;
};

} // namespace velmora::app
