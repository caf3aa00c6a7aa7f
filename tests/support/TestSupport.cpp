#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QUuid>

namespace testing_support {

namespace {
QString& rootPath()
{
    static QString root;
    return root;
}
} // namespace

void SetTempRoot(const QString& root)
{
    rootPath() = root;
}

QString TempRoot()
{
    return rootPath();
}

QString NewTempDir(const QString& hint)
{
    const QString path = rootPath() + QLatin1Char('/') + hint + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QDir().mkpath(path);
    return path;
}

ScriptedMessages::ScriptedMessages()
{
    SetMessageHandler([this](const MessageRequest& request) {
        m_shown.append(request);
        if (m_answers.empty()) {
            ADD_FAILURE() << "unexpected message: " << request.text.toStdString();
            return static_cast<int>(mrCancel);
        }
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    });
}

ScriptedMessages::~ScriptedMessages()
{
    SetMessageHandler({});
}

ScriptedMessages& ScriptedMessages::Answer(int modalResult)
{
    m_answers.push_back(modalResult);
    return *this;
}

QStringList ScriptedMessages::Texts() const
{
    QStringList texts;
    for (const MessageRequest& r : m_shown)
        texts << r.text;
    return texts;
}

} // namespace testing_support
