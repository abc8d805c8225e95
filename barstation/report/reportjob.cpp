/*
 * Runs billing::make_report on a QThread created per job. The worker lambda and the job share a
 * cancel flag and an Outcome. The worker fills the Outcome. When the thread's finished signal
 * arrives back on the job's thread, thread_ended() turns the Outcome into finished() or failed().
 * stop() sets the flag, cuts that connection and waits, so an abandoned run signals no result.
 */
#include "report/reportjob.h"

#include <QThread>

namespace ktv::barstation {

struct ReportJob::Outcome
{
    bool ok = false;
    billing::Report report;
    QString error;
};

ReportJob::ReportJob(QObject *parent) : QObject(parent)
{
}

ReportJob::~ReportJob()
{
    stop();
}

void ReportJob::start(const billing::ReportSource &source, const billing::ReportRequest &request)
{
    stop();
    auto cancel = std::make_shared<std::atomic_bool>(false);
    // The Outcome is shared, so stop() can drop the job's reference while the worker still writes
    // its own copy.
    auto outcome = std::make_shared<Outcome>();
    m_cancel = cancel;
    m_outcome = outcome;
    ReportJob *job = this;  // outlives the thread: stop() waits for it
    m_thread = QThread::create([source, request, cancel, outcome, job]() {
        // Reports progress while the cancel flag is clear, and returns false once stop() has set
        // it.
        auto progress = [cancel, job](int done, int total) {
            if (cancel->load())
                return false;
            // Queued to the job's thread; the job's end drops what is still queued.
            QMetaObject::invokeMethod(
                job, [job, done, total]() { Q_EMIT job->progress(done, total); }, Qt::QueuedConnection);
            return true;
        };
        // The result and error are written only by the worker. They are read in thread_ended()
        // after the thread has finished.
        outcome->ok = billing::make_report(source, request, &outcome->report, &outcome->error, progress);
    });
    connect(m_thread, &QThread::finished, this, &ReportJob::thread_ended);
    m_thread->start();
}

void ReportJob::stop()
{
    if (!m_thread)
        return;
    m_cancel->store(true);
    // Disconnecting before the wait keeps thread_ended() from running for a thread that is deleted
    // right here.
    disconnect(m_thread, nullptr, this, nullptr);
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_outcome.reset();
}

void ReportJob::thread_ended()
{
    // The members are cleared before emitting, so a slot that starts a new job finds running()
    // false and no old thread to stop.
    QThread *thread = m_thread;
    const std::shared_ptr<Outcome> outcome = m_outcome;
    m_thread = nullptr;
    m_outcome.reset();
    thread->deleteLater();
    // A null outcome means the job was stopped, so nothing is emitted.
    if (!outcome)
        return;
    if (outcome->ok)
        Q_EMIT finished(outcome->report);
    else
        Q_EMIT failed(outcome->error);
}

}  // namespace ktv::barstation
