#pragma once

#include "billing/report.h"

#include <QObject>

#include <atomic>
#include <memory>

class QThread;

namespace ktv::barstation {

/**
 * One takings report made off the window's thread: start() returns at once,
 * progress() tells the dates read, finished() or failed() ends the job. A
 * job started while another runs stops the older one first; the object's end
 * stops its job and waits for it.
 */
class ReportJob : public QObject
{
    Q_OBJECT
public:
    explicit ReportJob(QObject *parent = nullptr);
    ~ReportJob() override;

    void start(const billing::ReportSource &source, const billing::ReportRequest &request);
    bool running() const { return m_thread != nullptr; }
    /** Stops the running job (it ends with failed()) and waits for its thread. */
    void stop();

Q_SIGNALS:
    void progress(int done, int total);
    void finished(const ktv::billing::Report &report);
    void failed(const QString &reason);

private:
    void thread_ended();

    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic_bool> m_cancel;
    struct Outcome;
    std::shared_ptr<Outcome> m_outcome;
};

}  // namespace ktv::barstation
