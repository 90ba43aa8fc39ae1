#pragma once
// The rows a query gives, each as its fields' text joined by "|" ("<null>"
// for NULL), read through a connection of its own: what a test compares
// before and after something touches the database.

#include "script/FbClient.h"

#include <string>
#include <vector>

namespace krk::test {

inline std::vector<std::string> DatabaseRows(const std::string& database, const std::string& sql,
                                             const std::string& user = {}, const std::string& password = {})
{
    TFbConnection c;
    c.DatabaseName = database;
    c.UserName = user;
    c.Password = password;
    c.Connect();
    std::vector<std::string> rows;
    {
        TFbTransaction tr(&c);
        tr.Start();
        TFbStatement s(&c, &tr);
        s.SetSQL(sql);
        s.Execute();
        while (s.Fetch()) {
            std::string row;
            for (int i = 0; i < s.FieldCount(); ++i)
                row += (i ? "|" : "") + s.Field(i).value_or("<null>");
            rows.push_back(row);
        }
        s.Close();
        tr.Commit();
    }
    c.Disconnect();
    return rows;
}

inline void ExecuteOn(const std::string& database, const std::vector<std::string>& statements,
                      const std::string& user = {}, const std::string& password = {})
{
    TFbConnection c;
    c.DatabaseName = database;
    c.UserName = user;
    c.Password = password;
    c.Connect();
    {
        TFbTransaction tr(&c);
        tr.Start();
        for (const auto& sql : statements) {
            TFbStatement s(&c, &tr);
            s.NamedParams = false;
            s.SetSQL(sql);
            s.Execute();
            tr.Commit();
            tr.Start();
        }
        tr.Commit();
    }
    c.Disconnect();
}

} // namespace krk::test
