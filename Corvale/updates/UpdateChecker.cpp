/*
 * Runs a repeating check that fetches a small JSON manifest and turns the version it names into an
 * observable flag. The setting drives configure, which resets all state and starts the first
 * check; the timer and wakes lead to checkIfDue, which either waits out the rest of the interval
 * or sends a request. Arriving data passes through receive into a bounded buffer, and finish
 * judges the whole answer. Two counters make late callbacks harmless: one for answers of an
 * earlier configuration, one for timers that have been replaced.
 */
#include "Corvale/updates/UpdateChecker.h"

#include "Corvale/updates/UpdateDefaults.h"
#include "CorvaleCore/runtime/AppVersion.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace corvale {

namespace {

/// A request that carries nothing of earlier ones and keeps nothing for later ones.
QNetworkRequest manifestRequest(const QUrl& manifest) {
    QNetworkRequest request(manifest);
    request.setRawHeader("Accept", "application/json");
    // With the manual policy a redirect finishes as an ordinary reply with its 3xx status, which
    // finish then rejects for not being 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(static_cast<int>(UpdateDefaults::timeout.count()));
    return request;
}

/// The version the manifest names, when it is a JSON object with a string "latestVersion".
std::optional<std::string> latestVersion(const QByteArray& manifest) {
    const QJsonDocument document = QJsonDocument::fromJson(manifest);
    // Malformed or empty input parses to a null document, which is not an object either, so this
    // one test covers both.
    if (!document.isObject()) return std::nullopt;
    const QJsonValue version = document.object().value(QStringLiteral("latestVersion"));
    if (!version.isString()) return std::nullopt;
    return version.toString().toStdString();
}

}  // namespace

// The callbacks rely on weak_from_this, which works only once a shared_ptr owns the object. That
// is why the constructor is private and subscribing waits for start.
std::shared_ptr<UpdateChecker> UpdateChecker::make(Environment environment) {
    return std::shared_ptr<UpdateChecker>(new UpdateChecker(std::move(environment)));
}

UpdateChecker::UpdateChecker(Environment environment) : environment_(std::move(environment)) {}

UpdateChecker::~UpdateChecker() { cancelRequest(); }

void UpdateChecker::start() {
    if (!subscriptions_.empty()) return;
    const std::weak_ptr<UpdateChecker> weak = weak_from_this();
    // configure clears the flag and sends a new request, so a repeated value must not reach it.
    // The weak pointer keeps the stored subscription from keeping its own checker alive.
    subscriptions_.push_back(environment_.settings->automaticallyCheckForUpdates().subscribe(droppingDuplicates<bool>(
        weakCallback(weak, [](UpdateChecker& checker, bool enabled) { checker.configure(enabled); }))));
    if (environment_.observeWake) {
        subscriptions_.push_back(
            environment_.observeWake(weakCallback(weak, [](UpdateChecker& checker) { checker.checkIfDue(); })));
    }
}

void UpdateChecker::stop() {
    // The subscriptions go first, so that no change of the setting can switch the check back on
    // afterwards.
    subscriptions_.clear();
    configure(false);
}

void UpdateChecker::configure(bool enabled) {
    // The generation must change before the request is cancelled: aborting can emit finished at
    // once, and finish then has to see an outdated generation. The session goes after its request,
    // since the manager owns its replies. Forgetting the last attempt is what makes the checkIfDue
    // below send immediately.
    ++generation_;
    enabled_ = enabled;
    ++timerGeneration_;
    cancelRequest();
    session_.reset();
    isUpdateAvailable_.set(false);
    lastAttempt_.reset();
    if (!enabled || !checksForUpdates()) return;
    session_ = std::make_unique<QNetworkAccessManager>();
    // No cache and no stored credentials: each check stands alone.
    session_->setCache(nullptr);
    checkIfDue();
}

void UpdateChecker::checkIfDue() {
    // A wake during a running request stops here; that attempt has already armed the next timer.
    if (!enabled_ || request_ || !session_) return;
    const Date now = environment_.now();
    if (lastAttempt_) {
        const double elapsed = now.secondsSince(*lastAttempt_);
        // After the clock was set back, the last attempt's time says nothing: check now rather
        // than wait for the clock to catch up.
        if (elapsed >= 0 && elapsed < UpdateDefaults::checkInterval.count()) {
            // A wake 36000 seconds after the last attempt re-arms the timer for the remaining
            // 50400 of 86400 seconds.
            schedule(Duration(UpdateDefaults::checkInterval.count() - elapsed));
            return;
        }
    }
    // The attempt is recorded and the next one scheduled before anything is sent, so a failed
    // request also waits a full interval.
    lastAttempt_ = now;
    schedule(UpdateDefaults::checkInterval);

    const std::uint64_t generation = generation_;
    body_.clear();
    bodyTooLong_ = false;
    QNetworkReply* reply = session_->get(manifestRequest(environment_.manifest));
    request_ = reply;
    const std::weak_ptr<UpdateChecker> weak = weak_from_this();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak, reply, generation] {
        if (const auto checker = weak.lock()) checker->receive(*reply, generation);
    });
    // The reply is released outside the check, so this happens even when the checker is already
    // gone.
    QObject::connect(reply, &QNetworkReply::finished, reply, [weak, reply, generation] {
        if (const auto checker = weak.lock()) checker->finish(*reply, generation);
        reply->deleteLater();
    });
    // The transfer time-out ends a silent request; this one ends a slow one.
    QTimer::singleShot(UpdateDefaults::timeout, reply, [reply] { reply->abort(); });
}

void UpdateChecker::schedule(Duration delay) {
    // A posted timer is not withdrawn; raising the counter makes it do nothing when it fires, so
    // only the newest one counts.
    const std::uint64_t timer = ++timerGeneration_;
    environment_.mainQueue->postAfter(delay, weakCallback(weak_from_this(), [timer](UpdateChecker& checker) {
                                          if (checker.timerGeneration_ == timer) checker.checkIfDue();
                                      }));
}

void UpdateChecker::cancelRequest() {
    if (QNetworkReply* reply = request_.data()) {
        // Cleared before aborting, because abort can run the finished handler before it returns.
        // From the destructor that handler no longer reaches the checker, as its weak pointer has
        // expired.
        request_.clear();
        reply->abort();
    }
}

void UpdateChecker::receive(QNetworkReply& reply, std::uint64_t generation) {
    if (generation != generation_ || bodyTooLong_) return;
    // Read while it arrives, so that an endless answer costs no more than the limit.
    body_ += reply.read(UpdateDefaults::manifestByteLimit + 1 - body_.size());
    if (body_.size() > UpdateDefaults::manifestByteLimit) {
        // Set before aborting, so that a finish triggered by the abort discards the answer.
        bodyTooLong_ = true;
        body_.clear();
        reply.abort();
    }
}

void UpdateChecker::finish(QNetworkReply& reply, std::uint64_t generation) {
    if (!enabled_ || generation != generation_) return;
    // Done before the answer is judged, so that a failed one does not block the next attempt.
    request_.clear();
    if (bodyTooLong_ || reply.error() != QNetworkReply::NoError) return;
    if (reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) return;
    // Collects bytes that arrived without being read yet, which may push the body over the limit,
    // hence the second test.
    receive(reply, generation);
    if (bodyTooLong_) return;
    const auto version = latestVersion(body_);
    // An unusable version says nothing about this one, so it leaves the flag as it is.
    if (!version || !AppVersion::isUsable(*version)) return;
    // Set both ways: against 1.4, an answer of 1.5 raises the flag and a later 1.4.0 lowers it.
    isUpdateAvailable_.set(AppVersion::isNewer(*version, environment_.currentVersion));
}

}  // namespace corvale
