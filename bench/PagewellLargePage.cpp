// Pagewell on a large page: opening it, switching to the source view, back to the editing view
// with the source changed (the page is loaded again from the memo), saving and switching to the
// preview, each timed on its own; and, to tell the save's parts apart, the page's serialisation
// into memory alone. Run
// it under a display (xvfb-run).
//   pagewell_large_page [MEGABYTES] [RUNS]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "editor/Charset.h"
#include "editor/MemoryStream.h"
#include "editor/WebBrowser.h"
#include "editor/WebEngineEnvironment.h"
#include "editor/uPagewell.h"
#include "platform/Application.h"
#include "platform/TabSet.h"
#include "platform/UserPrompts.h"

namespace {

// Chooses the given file in every dialog and presses every box's default button.
class SaveTo : public platform::UserPrompts {
 public:
  explicit SaveTo(QString path) : path_(std::move(path)) {}
  platform::MessageButton ShowMessageBox(const platform::MessageBoxRequest& request) override {
    std::printf("box: %s\n", qPrintable(request.text));
    return request.defaultButton;
  }
  std::optional<QString> AskFileName(const platform::FileDialogRequest&) override { return path_; }

 private:
  QString path_;
};

// A GB2312 page of short paragraphs, as long hand-made pages are: text, a little markup, a
// picture and a link now and then.
QByteArray LargePage(qsizetype bytes) {
  QString page = QStringLiteral(
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
      "<title>大网页</title></head><body>\n");
  const QString paragraph = QStringLiteral(
      "<p>第%1段：这是一个用来测量编辑器速度的大网页，其中有<b>粗体</b>、<i>斜体</i>和"
      "<a href=\"page%1.html\">链接</a>，每一段都差不多这么长。Some Latin text as well.</p>\n");
  const QByteArray head = pagewell::EncodeWithCharacterReferences(page, "gb2312");
  QByteArray body;
  for (int index = 0; head.size() + body.size() < bytes; ++index)
    body += pagewell::EncodeWithCharacterReferences(paragraph.arg(index), "gb2312");
  return head + body + "</body></html>\n";
}

void SwitchTab(TfrmPagewell& window, int tab) {
  bool allowChange = true;
  window.TabSet1Change(nullptr, tab, allowChange);
  window.TabSet1->SetTabIndex(tab);
}

template <typename Step>
double Seconds(Step&& step) {
  QElapsedTimer timer;
  timer.start();
  step();
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  pagewell::PrepareWebEngine(true);
  QApplication qt(argc, argv);
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 5.0;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;

  QTemporaryDir folder;
  const QString source = folder.filePath("large.html");
  const QString saved = folder.filePath("saved.html");
  QFile file(source);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(LargePage(qsizetype(megabytes * 1024 * 1024)));
  file.close();

  platform::Application application;
  SaveTo user(saved);
  application.SetPrompts(&user);
  application.SetTitle(QStringLiteral("Pagewell"));
  TfrmPagewell window;
  application.SetMainWindow(&window);
  window.show();

  std::vector<double> open, toSource, back, save, serialise, toPreview;
  for (int run = 0; run < runs; ++run) {
    open.push_back(Seconds([&] { window.OpenPage(source); }));
    toSource.push_back(Seconds([&] { SwitchTab(window, 1); }));
    window.memHTML->moveCursor(QTextCursor::End);
    window.memHTML->insertPlainText(QStringLiteral("<!-- changed -->"));
    back.push_back(Seconds([&] { SwitchTab(window, 0); }));
    save.push_back(Seconds([&] { window.acSave->trigger(); }));
    serialise.push_back(Seconds([&] {
      pagewell::MemoryStream memory(0);
      window.wb->Document().PersistStream().Save(memory, false, folder.path());
    }));
    toPreview.push_back(Seconds([&] { SwitchTab(window, 2); }));
    SwitchTab(window, 0);
  }
  std::printf("page %.1f MB (%lld bytes), saved %lld bytes\n", megabytes,
              static_cast<long long>(QFileInfo(source).size()),
              static_cast<long long>(QFileInfo(saved).size()));
  const auto report = [](const char* step, std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    std::printf("%-22s least %.3f s, median %.3f s, most %.3f s\n", step, seconds.front(),
                seconds[seconds.size() / 2], seconds.back());
  };
  report("open", open);
  report("to the source view", toSource);
  report("back, source changed", back);
  report("save", save);
  report("serialise into memory", serialise);
  report("to the preview", toPreview);
  application.SetPrompts(nullptr);
  return 0;
}
