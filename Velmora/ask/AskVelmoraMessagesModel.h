#pragma once
// The open thread's questions and answers as list rows, oldest first, one row
// per message id (a repeated id keeps its first row). Messages added at the
// end are row inserts and an answer's growing text or changed state is a
// dataChanged on its row, so the list keeps its rows and scroll position.
// Other kinds of message have no row. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractListModel>

#include "Velmora/ask/AskVelmoraThread.h"
#include "VelmoraKit/core/Cancellable.h"

namespace velmora::app {

class AskVelmoraMessagesModel : public QAbstractListModel {
public:
    enum Role { IdRole = Qt::UserRole + 1, RevisionRole };

    explicit AskVelmoraMessagesModel(AskVelmoraThreadPtr thread, QObject* parent = nullptr);
    ~AskVelmoraMessagesModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const AskVelmoraMessagePtr& message(int row) const { return rows_[static_cast<std::size_t>(row)].message; }
    AskVelmoraMessagePtr message(const QModelIndex& index) const;
    // Bumped each time the row's text or state changes.
    int revision(int row) const { return rows_[static_cast<std::size_t>(row)].revision; }
    QModelIndex indexOf(const std::string& messageId) const;
    const AskVelmoraThreadPtr& thread() const { return thread_; }

private:
    struct Row {
        AskVelmoraMessagePtr message;
        int revision = 0;
        std::vector<Cancellable> subs;
    };
    void update(const std::vector<AskVelmoraMessagePtr>& messages);
    Row makeRow(const AskVelmoraMessagePtr& message);
    void changed(const std::string& id);

    AskVelmoraThreadPtr thread_;
    std::vector<Row> rows_;
    Cancellable subscription_;
};

} // namespace velmora::app
