// How long a line tool's window keeps events waiting while it runs over a large file: a thread
// posts a repaint request and a minimise request to the window in turn, every few milliseconds,
// and each is timed from its posting to the moment the window's thread takes it up. Built once
// for each window (window_responsiveness for Uniqline, linesift_responsiveness for Linesift); run
// under a display (xvfb-run) on a file from generate_lines:
//   window_responsiveness FILE [INTERVAL_MS]
// Uniqline de-duplicates FILE twice; Linesift filters FILE by itself as file 2, then by keywords,
// then de-duplicates the result. Last, the window is closed half a second into a run, and the time
// until the run has stopped is printed.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/DefaultAnswers.h"
#include "platform/Application.h"
#include "platform/FileDialog.h"
#include "platform/GlyphButton.h"
#include "platform/ReadOnlyEdit.h"
#ifdef RESPONSIVENESS_OF_LINESIFT
#include "linetools/linesift/uMail.h"
#include "platform/Memo.h"
#else
#include "linetools/uniqline/uUniqline.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

enum class Kind { Repaint, Minimise };

// A posted event that carries its posting time; the recorder below carries it out. Qt merges
// pending update requests into one, which would hide the waits of all but the first, so a repaint
// is an event of ours too.
class TimedEvent : public QEvent {
 public:
  static inline const QEvent::Type kType = static_cast<QEvent::Type>(QEvent::registerEventType());
  TimedEvent(Kind kind, Clock::time_point posted) : QEvent(kType), kind_(kind), posted_(posted) {}
  Kind WhatKind() const { return kind_; }
  Clock::time_point Posted() const { return posted_; }

 private:
  Kind kind_;
  Clock::time_point posted_;
};

struct Wait {
  Kind kind;
  double postedAtMs;  // since the run started
  double waitedMs;
};

// Sees every timed event as the window's thread takes it up, records its wait and carries it out:
// a repaint paints the window at once; a minimise minimises it, or restores it when it is
// minimised, so that every other one minimises again.
class WaitRecorder : public QObject {
 public:
  explicit WaitRecorder(QWidget& window) : window_(window) { window.installEventFilter(this); }

  void Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    waits_.clear();
    started_ = Clock::now();
  }
  std::vector<Wait> Waits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto* timed = dynamic_cast<const TimedEvent*>(event);
    if (watched != &window_ || timed == nullptr) return false;
    Record(*timed);
    if (timed->WhatKind() == Kind::Repaint)
      window_.repaint();
    else
      window_.setWindowState(window_.windowState() ^ Qt::WindowMinimized);
    return true;
  }

 private:
  void Record(const TimedEvent& event) {
    const auto ms = [](Clock::duration d) {
      return std::chrono::duration<double, std::milli>(d).count();
    };
    std::lock_guard<std::mutex> lock(mutex_);
    waits_.push_back(
        {event.WhatKind(), ms(event.Posted() - started_), ms(Clock::now() - event.Posted())});
  }

  QWidget& window_;
  std::mutex mutex_;
  std::vector<Wait> waits_;
  Clock::time_point started_;
};

// Posts a repaint and a minimise in turn, one every `interval`, until stopped.
class Poster {
 public:
  Poster(QWidget& window, std::chrono::milliseconds interval)
      : thread_([this, &window, interval] {
          for (int n = 0; !stop_; ++n) {
            QCoreApplication::postEvent(
                &window, new TimedEvent(n % 2 ? Kind::Minimise : Kind::Repaint, Clock::now()));
            std::this_thread::sleep_for(interval);
          }
        }) {}
  ~Poster() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index =
      static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

void Report(const char* run, double seconds, const std::vector<Wait>& waits) {
  std::printf("%s: %.2f s\n", run, seconds);
  for (const Kind kind : {Kind::Repaint, Kind::Minimise}) {
    std::vector<double> waited;
    const Wait* worst = nullptr;
    for (const Wait& wait : waits) {
      if (wait.kind != kind) continue;
      waited.push_back(wait.waitedMs);
      if (!worst || wait.waitedMs > worst->waitedMs) worst = &wait;
    }
    if (waited.empty()) continue;
    std::printf(
        "  %-8s %5zu events  median %6.2f ms  p99 %6.2f ms  max %7.2f ms (posted %.0f ms into the "
        "run)\n",
        kind == Kind::Repaint ? "repaint" : "minimise", waited.size(), Percentile(waited, 0.5),
        Percentile(waited, 0.99), worst->waitedMs, worst->postedAtMs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::Application application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [INTERVAL_MS]\n", argv[0]);
    return 2;
  }
  const QString path = platform::FromFilePath(argv[1]);
  const std::chrono::milliseconds interval(argc > 2 ? std::max(1, std::atoi(argv[2])) : 10);

  DefaultAnswers user;
  application.SetPrompts(&user);
  // The window keeps settings of its user's; the benchmark's own stay out of them.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  TForm1 form;
  application.SetMainWindow(&form);
  form.show();
  form.edtFile1->setText(path);
  WaitRecorder recorder(form);
  application.ProcessMessagesNow();

  // Runs one button's work with the poster going, then serves what is left of its events.
  const auto measure = [&](const char* run, const std::function<void()>& press,
                           const QString& expected) {
    recorder.Start();
    const Clock::time_point start = Clock::now();
    {
      Poster poster(form, interval);
      press();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    application.ProcessMessagesNow();
    if (user.LastShown() != expected) {
      std::fprintf(stderr, "%s did not finish: %s\n", run, qPrintable(user.LastShown()));
      std::exit(1);
    }
    Report(run, seconds, recorder.Waits());
    form.setWindowState(Qt::WindowNoState);
    application.ProcessMessagesNow();
  };

  const auto measureClose = [&](QPushButton* run) {
    Clock::time_point closed;
    QTimer::singleShot(500, &form, [&] {
      closed = Clock::now();
      form.close();
    });
    run->click();
    std::printf("close during a run: the run stopped %.2f ms after the close\n",
                std::chrono::duration<double, std::milli>(Clock::now() - closed).count());
  };

#ifdef RESPONSIVENESS_OF_LINESIFT
  form.edtFile2->setText(path);
  measure(
      "filter by file", [&] { form.btnGo1->click(); }, "OK!");
  form.mem1->setPlainText("example\nmail");
  measure(
      "filter by keywords", [&] { form.btnGo2->click(); }, "OK!");
  measure(
      "de-duplicate", [&] { form.BitBtn1->click(); }, "OK!");
  measureClose(form.btnGo1);
#else
  measure(
      "de-duplicate", [&] { form.btnGo->click(); }, "OK");
  // Now the run starts by emptying a full table.
  measure(
      "de-duplicate again", [&] { form.btnGo->click(); }, "OK");
  measureClose(form.btnGo);
#endif
  return 0;
}
