#include "ViewerForm.h"
#include "VariantFormat.h"
#include <QTimer>
TForm8::TForm8(const QString &d, const QString &t, QWidget *p) : QDialog(p), m_dir(d), m_tmp(t) { Timer1 = new QTimer(this); }
TForm8::~TForm8() = default;
void TForm8::setErrorBox(ErrorBox b) { m_errorBox = std::move(b); }
QString TForm8::readErrorCaption() { return QStringLiteral("Ошибка чтения варианта"); }
QString TForm8::scratchDir() const { return m_tmp + "ViewEGE/"; }
void TForm8::FormShow() {}
void TForm8::Timer1Timer() {}
void TForm8::showEvent(QShowEvent *e) { QDialog::showEvent(e); }
void TForm8::resizeEvent(QResizeEvent *e) { QDialog::resizeEvent(e); }
void TForm8::showContent(const VariantContent &) {}
void TForm8::rescaleImages() {}
