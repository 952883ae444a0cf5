<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>KAccessCache</name>
    <message>
        <source>cannot start the reader %1: %2</source>
        <translation>无法启动读取程序 %1：%2</translation>
    </message>
    <message>
        <source>the reader made no progress for %1 s; the file seems to be damaged</source>
        <translation>读取程序 %1 秒没有进展；文件似乎已损坏</translation>
    </message>
    <message>
        <source>the reader took longer than %1 min</source>
        <translation>读取程序用时超过 %1 分钟</translation>
    </message>
    <message>
        <source>the reader broke off (it ran out of its %1 MB of memory or crashed); the file seems to be damaged</source>
        <translation>读取程序中断（用尽了 %1 MB 内存或崩溃）；文件似乎已损坏</translation>
    </message>
    <message>
        <source>the reader failed (exit code %1)</source>
        <translation>读取程序失败（退出码 %1）</translation>
    </message>
    <message>
        <source>The database %1 does not exist</source>
        <translation>数据库 %1 不存在</translation>
    </message>
    <message>
        <source>Cannot store the copy of %1 in %2</source>
        <translation>无法把 %1 的副本保存到 %2</translation>
    </message>
    <message>
        <source>The database %1 kept changing while it was read</source>
        <translation>读取期间数据库 %1 一直在变化</translation>
    </message>
    <message>
        <source>another program has been reading it for over %1 s</source>
        <translation>另一个程序读取它已超过 %1 秒</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
</context>
<context>
    <name>KBackupStep</name>
    <message>
        <source>Backing up the scheme...</source>
        <translation>正在备份方案...</translation>
    </message>
    <message>
        <source>Nothing was changed: the scheme could not be backed up first.
%1</source>
        <translation>没有做任何更改：无法先备份方案。
%1</translation>
    </message>
</context>
<context>
    <name>KColumnsImport</name>
    <message>
        <source>Cannot read the table %1: %2</source>
        <translation>无法读取表 %1：%2</translation>
    </message>
    <message>
        <source>Cannot write to the table %1: %2</source>
        <translation>无法写入表 %1：%2</translation>
    </message>
    <message>
        <source>A row is no longer in the table %1.</source>
        <translation>有一行已不在表 %1 中。</translation>
    </message>
</context>
<context>
    <name>KCsvReader</name>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>无法打开 %1：%2</translation>
    </message>
    <message>
        <source>%1 is too large to import (more than %2 MB).</source>
        <translation>%1 太大，无法导入（超过 %2 MB）。</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>%1 is not UTF-8 text: save it as &quot;CSV UTF-8&quot; and try again.</source>
        <translation>%1 不是 UTF-8 文本：请另存为“CSV UTF-8”后重试。</translation>
    </message>
</context>
<context>
    <name>KDatabase</name>
    <message>
        <source>The rows of the table %1 cannot be told apart: its columns hide SQLite&apos;s row id and it has no primary key.</source>
        <translation>无法区分表 %1 的各行：它的列遮住了 SQLite 的行号，而且它没有主键。</translation>
    </message>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>无法打开 %1：%2</translation>
    </message>
    <message>
        <source>%1 is not an SQLite database: %2</source>
        <translation>%1 不是 SQLite 数据库：%2</translation>
    </message>
    <message>
        <source>The database %1 does not exist</source>
        <translation>数据库 %1 不存在</translation>
    </message>
    <message>
        <source>The database %1 cannot be read</source>
        <translation>无法读取数据库 %1</translation>
    </message>
    <message>
        <source>%1 is neither an Access nor an SQLite database</source>
        <translation>%1 既不是 Access 数据库也不是 SQLite 数据库</translation>
    </message>
    <message>
        <source>Cannot open the Access database %1: %2</source>
        <translation>无法打开 Access 数据库 %1：%2</translation>
    </message>
    <message>
        <source>Cannot read the Access database %1: %2</source>
        <translation>无法读取 Access 数据库 %1：%2</translation>
    </message>
    <message>
        <source>No database is open for: %1</source>
        <translation>没有打开的数据库可执行：%1</translation>
    </message>
    <message>
        <source>%1 is opened read-only; refused: %2</source>
        <translation>%1 以只读方式打开；已拒绝：%2</translation>
    </message>
</context>
<context>
    <name>KEditHistory</name>
    <message>
        <source>Removing the edit history</source>
        <translation>删除编辑历史</translation>
    </message>
    <message>
        <source>Opening the edit history</source>
        <translation>打开编辑历史</translation>
    </message>
    <message>
        <source>the scheme is not open</source>
        <translation>方案没有打开</translation>
    </message>
    <message>
        <source>the folder cannot be made</source>
        <translation>无法创建文件夹</translation>
    </message>
    <message>
        <source>The edit history is not open.</source>
        <translation>编辑历史没有打开。</translation>
    </message>
    <message>
        <source>The table %1 is not in the scheme.</source>
        <translation>表 %1 不在方案中。</translation>
    </message>
    <message>
        <source>The table %1 has no column %2.</source>
        <translation>表 %1 没有第 %2 列。</translation>
    </message>
    <message>
        <source>No change is being recorded.</source>
        <translation>当前没有正在记录的更改。</translation>
    </message>
    <message>
        <source>The row with the key %1 of the table %2 has been changed since; nothing was undone.</source>
        <translation>表 %2 中键为 %1 的行此后已被更改；没有撤销任何内容。</translation>
    </message>
    <message>
        <source>The row with the key %1 of the table %2 has been changed since; nothing was redone.</source>
        <translation>表 %2 中键为 %1 的行此后已被更改；没有重做任何内容。</translation>
    </message>
    <message>
        <source>Undoing</source>
        <translation>撤销</translation>
    </message>
    <message>
        <source>Redoing</source>
        <translation>重做</translation>
    </message>
    <message>
        <source>The edit history has changed meanwhile; nothing was undone.</source>
        <translation>编辑历史在此期间已改变；没有撤销任何内容。</translation>
    </message>
    <message>
        <source>The edit history has changed meanwhile; nothing was redone.</source>
        <translation>编辑历史在此期间已改变；没有重做任何内容。</translation>
    </message>
    <message>
        <source>A row of the table %1 between the rows with the keys %2 and %3 has been added or deleted since; nothing was undone.</source>
        <translation>表 %1 中键为 %2 与 %3 的两行之间此后有行被添加或删除；没有撤销任何内容。</translation>
    </message>
    <message>
        <source>A row of the table %1 between the rows with the keys %2 and %3 has been added or deleted since; nothing was redone.</source>
        <translation>表 %1 中键为 %2 与 %3 的两行之间此后有行被添加或删除；没有重做任何内容。</translation>
    </message>
</context>
<context>
    <name>KExcelHelper</name>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>无法打开 %1：%2</translation>
    </message>
    <message>
        <source>%1 is not an Excel workbook (.xls or .xlsx).</source>
        <translation>%1 不是 Excel 工作簿（.xls 或 .xlsx）。</translation>
    </message>
    <message>
        <source>%1 holds one sheet only.</source>
        <translation>%1 只有一个工作表。</translation>
    </message>
</context>
<context>
    <name>KExcelImport</name>
    <message>
        <source>Cannot read the table %1: %2</source>
        <translation>无法读取表 %1：%2</translation>
    </message>
    <message>
        <source>The table %1 has no column number %2 to receive the values.</source>
        <translation>表 %1 没有第 %2 列来接收这些值。</translation>
    </message>
    <message>
        <source>Cannot write to the table %1: %2</source>
        <translation>无法写入表 %1：%2</translation>
    </message>
    <message>
        <source>A row is no longer in the table %1.</source>
        <translation>有一行已不在表 %1 中。</translation>
    </message>
</context>
<context>
    <name>KImportActions</name>
    <message>
        <source> and %1 more</source>
        <translation> 及另外 %1 个</translation>
    </message>
    <message>
        <source>Import preview</source>
        <translation>导入预览</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>导入</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>（空）</translation>
    </message>
    <message>
        <source>Series</source>
        <translation>系列</translation>
    </message>
    <message>
        <source>Products</source>
        <translation>产品</translation>
    </message>
    <message>
        <source>
%1 that will change: %2
%1 left unchanged: %3</source>
        <translation>
将更改的%1：%2
保持不变的%1：%3</translation>
    </message>
    <message>
        <source>
%1 changed: %2</source>
        <translation>
已更改的%1：%2</translation>
    </message>
    <message>
        <source>Series ids that match no series</source>
        <translation>没有匹配系列的系列编号</translation>
    </message>
    <message>
        <source>Series ids that matched no series</source>
        <translation>没有匹配到系列的系列编号</translation>
    </message>
    <message>
        <source>Product codes that match no product</source>
        <translation>没有匹配产品的产品编码</translation>
    </message>
    <message>
        <source>Product codes that matched no product</source>
        <translation>没有匹配到产品的产品编码</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Import cancelled: nothing was written.</source>
        <translation>导入已取消：没有写入任何内容。</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>The first sheet of %1 is empty: there is nothing to import.</source>
        <translation>%1 的第一个工作表是空的：没有可导入的内容。</translation>
    </message>
    <message>
        <source>Comparing the list with the table...</source>
        <translation>正在比较列表与表格...</translation>
    </message>
    <message>
        <source>Import failed
%1
Nothing was written.</source>
        <translation>导入失败
%1
没有写入任何内容。</translation>
    </message>
    <message>
        <source>The table %1 has no column number %2 to receive the values: nothing was written.</source>
        <translation>表 %1 没有第 %2 列来接收导入的值：没有写入任何内容。</translation>
    </message>
    <message>
        <source>Import %1 into the column %2 of %3?
Rows that will change: %4
Rows left unchanged: %5</source>
        <translation>把 %1 导入到 %3 的列 %2？
将更改的行：%4
保持不变的行：%5</translation>
    </message>
    <message>
        <source>Keys of the list that match no row</source>
        <translation>列表中没有匹配行的键</translation>
    </message>
    <message>
        <source>Importing...</source>
        <translation>正在导入...</translation>
    </message>
    <message>
        <source>the %1 changed by the import of %2</source>
        <translation>导入 %2 时更改的 %1</translation>
    </message>
    <message>
        <source>Keys of the list that matched no row</source>
        <translation>列表中没有匹配到行的键</translation>
    </message>
    <message>
        <source>Import finished with errors
Import List Quantity:%1
Failed:%2
%3</source>
        <translation>导入完成，但有错误
导入数量：%1
失败：%2
%3</translation>
    </message>
    <message>
        <source>Import cancelled
Import List Quantity:%1
The rows written before cancelling are kept.</source>
        <translation>导入已取消
导入数量：%1
取消前写入的行会保留。</translation>
    </message>
    <message>
        <source>Import success
Import List Quantity:%1</source>
        <translation>导入成功
导入数量：%1</translation>
    </message>
    <message>
        <source>%1 holds no sale mark to import: it has no entry under &quot;%2&quot; or &quot;%3&quot;. Nothing was changed.</source>
        <translation>%1 中没有可导入的销售标记：&quot;%2&quot; 和 &quot;%3&quot; 下都没有条目。没有做任何更改。</translation>
    </message>
    <message>
        <source>Comparing the sale marks with the scheme...</source>
        <translation>正在比较销售标记与方案...</translation>
    </message>
    <message>
        <source>The sale marks of %1 could not be written:
%2</source>
        <translation>无法写入 %1 的销售标记：
%2</translation>
    </message>
    <message>
        <source>Import the sale marks of %1?</source>
        <translation>导入 %1 的销售标记？</translation>
    </message>
    <message>
        <source>Importing sale marks...</source>
        <translation>正在导入销售标记...</translation>
    </message>
    <message>
        <source>Import cancelled: no sale mark of %1 was written.</source>
        <translation>导入已取消：没有写入 %1 的任何销售标记。</translation>
    </message>
    <message>
        <source>%1 of %2 sale marks of %3 could not be written:
%4</source>
        <translation>%3 的 %2 个销售标记中有 %1 个无法写入：
%4</translation>
    </message>
    <message>
        <source>Sale marks of %1 imported.</source>
        <translation>%1 的销售标记已导入。</translation>
    </message>
    <message>
        <source>(cleared)</source>
        <translation>（清空）</translation>
    </message>
    <message>
        <source>CSV UTF-8 (*.csv)</source>
        <translation>CSV UTF-8 (*.csv)</translation>
    </message>
    <message>
        <source>The first row of %1 names no column of %2 that can be edited here: nothing was written.</source>
        <translation>%1 的第一行没有列出 %2 中可在此编辑的列：未写入任何内容。</translation>
    </message>
    <message>
        <source>Comparing the sheet with the table...</source>
        <translation>正在将工作表与表格比较...</translation>
    </message>
    <message>
        <source>Import %1 into the columns %2 of %3?
Cells that will change: %4 in %5 rows
Rows left unchanged: %6</source>
        <translation>将 %1 导入 %3 的列 %2？
将要改变的单元格：%4 个，位于 %5 行
保持不变的行：%6</translation>
    </message>
    <message>
        <source>
Columns left as they are (not editable here): %1</source>
        <translation>
保持不变的列（此处不可编辑）：%1</translation>
    </message>
    <message>
        <source>Keys of the sheet that match no row</source>
        <translation>工作表中没有匹配行的键</translation>
    </message>
    <message>
        <source>Import finished with errors
Cells changed: %1
Failed: %2
%3</source>
        <translation>导入完成，但有错误
已改变的单元格：%1
失败：%2
%3</translation>
    </message>
    <message>
        <source>Import success
Cells changed: %1 in %2 rows</source>
        <translation>导入成功
已改变的单元格：%1 个，位于 %2 行</translation>
    </message>
    <message>
        <source>Import %1 into %2</source>
        <translation>将 %1 导入 %2</translation>
    </message>
</context>
<context>
    <name>KImportPreviewDialog</name>
    <message>
        <source>Import preview</source>
        <translation>导入预览</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>键</translation>
    </message>
    <message>
        <source>Old value</source>
        <translation>原值</translation>
    </message>
    <message>
        <source>New value</source>
        <translation>新值</translation>
    </message>
    <message>
        <source>... and 1 more row that changes.</source>
        <translation>……另有 1 行会更改。</translation>
    </message>
    <message>
        <source>... and %1 more rows that change.</source>
        <translation>……另有 %1 行会更改。</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>导入</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Column</source>
        <translation>列</translation>
    </message>
    <message>
        <source>... and 1 more cell that changes.</source>
        <translation>……另有 1 个单元格将改变。</translation>
    </message>
    <message>
        <source>... and %1 more cells that change.</source>
        <translation>……另有 %1 个单元格将改变。</translation>
    </message>
</context>
<context>
    <name>KInputPasswordDialog</name>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Please input the password:</source>
        <translation>请输入密码：</translation>
    </message>
    <message>
        <source>The password was wrong. Please input it again (try %1 of %2):</source>
        <translation>密码错误，请重新输入（第 %1 次，共 %2 次）：</translation>
    </message>
</context>
<context>
    <name>KInputSQLWidget</name>
    <message>
        <source>脚本举例(双击使用)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Query</source>
        <translation>查询</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Input Sql</source>
        <translation>输入 SQL</translation>
    </message>
</context>
<context>
    <name>KJsonFunc</name>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>%1 is not valid JSON (offset %2: %3)</source>
        <translation>%1 不是有效的 JSON（位置 %2：%3）</translation>
    </message>
</context>
<context>
    <name>KOEMConfigDialog</name>
    <message>
        <source>OEM Name</source>
        <translation>OEM 名称</translation>
    </message>
    <message>
        <source>New</source>
        <translation>新建</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>SQL query</source>
        <translation>SQL 查询</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>查找</translation>
    </message>
    <message>
        <source>Export pictures</source>
        <translation>导出图片</translation>
    </message>
    <message>
        <source>AddRow</source>
        <translation>添加行</translation>
    </message>
    <message>
        <source>DeleteRow</source>
        <translation>删除行</translation>
    </message>
    <message>
        <source>Clear filter</source>
        <translation>清除筛选</translation>
    </message>
    <message>
        <source>The table configuration %1 cannot be used: %2.

No table of the schemes is shown until it is mended, no new scheme can be made and no table can be added or deleted.</source>
        <translation>表配置 %1 无法使用：%2。

修正之前不显示方案中的任何表，不能新建方案，也不能添加或删除表。</translation>
    </message>
    <message>
        <source>Export table...</source>
        <translation>导出表格...</translation>
    </message>
</context>
<context>
    <name>KOemConfig</name>
    <message>
        <source>Reading the table configuration</source>
        <translation>读取表配置</translation>
    </message>
    <message>
        <source>it was not read</source>
        <translation>尚未读取</translation>
    </message>
    <message>
        <source>the file is missing</source>
        <translation>文件不存在</translation>
    </message>
    <message>
        <source>the file cannot be read: %1</source>
        <translation>无法读取文件：%1</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>文件是空的</translation>
    </message>
    <message>
        <source>the file is not valid JSON: %1 at character %2</source>
        <translation>文件不是有效的 JSON：第 %2 个字符处%1</translation>
    </message>
    <message>
        <source>the file does not hold a JSON object</source>
        <translation>文件不包含 JSON 对象</translation>
    </message>
    <message>
        <source>the file has no table list &quot;%1&quot;</source>
        <translation>文件没有表列表 &quot;%1&quot;</translation>
    </message>
    <message>
        <source>its table list &quot;%1&quot; names no table</source>
        <translation>它的表列表 &quot;%1&quot; 中没有任何表</translation>
    </message>
    <message>
        <source>entry %1 of the table list is not a JSON object</source>
        <translation>表列表的第 %1 项不是 JSON 对象</translation>
    </message>
    <message>
        <source>entry %1 of the table list has no &quot;%2&quot;</source>
        <translation>表列表的第 %1 项没有 &quot;%2&quot;</translation>
    </message>
    <message>
        <source>entry %1 of the table list (&quot;%2&quot;) has no &quot;%3&quot;</source>
        <translation>表列表的第 %1 项（&quot;%2&quot;）没有 &quot;%3&quot;</translation>
    </message>
</context>
<context>
    <name>KOldJsonImport</name>
    <message>
        <source>%1 holds no sale marks: its top level is not a JSON object.</source>
        <translation>%1 不含销售标记：它的顶层不是 JSON 对象。</translation>
    </message>
    <message>
        <source>Cannot hold the sale marks in a temporary table: %1</source>
        <translation>无法把销售标记放入临时表：%1</translation>
    </message>
    <message>
        <source>Cannot read the table %1 of the scheme: %2</source>
        <translation>无法读取方案的表 %1：%2</translation>
    </message>
    <message>
        <source>Cannot save the sale marks in the scheme: %1</source>
        <translation>无法把销售标记保存到方案：%1</translation>
    </message>
</context>
<context>
    <name>KPictureExport</name>
    <message>
        <source>
  ... and %1 more</source>
        <translation>
  ... 及另外 %1 个</translation>
    </message>
    <message>
        <source>the products for sale in the scheme</source>
        <translation>方案中销售的产品</translation>
    </message>
    <message>
        <source>the series for sale in the scheme</source>
        <translation>方案中销售的系列</translation>
    </message>
    <message>
        <source>the pictures of products %1 to %2 of %3 in the master database</source>
        <translation>主数据库中第 %1 到 %2 个产品（共 %3 个）的图片</translation>
    </message>
    <message>
        <source>the tables of series %1 to %2 of %3 in the master database</source>
        <translation>主数据库中第 %1 到 %2 个系列（共 %3 个）的表</translation>
    </message>
    <message>
        <source>the pictures of the series table %1 in the master database</source>
        <translation>主数据库中系列表 %1 的图片</translation>
    </message>
    <message>
        <source>%1: a folder of that name is in the way</source>
        <translation>%1：已有同名文件夹</translation>
    </message>
    <message>
        <source>Copy complete.
%1 pictures copied.</source>
        <translation>复制完成。
已复制 %1 张图片。</translation>
    </message>
    <message>
        <source>
%1 existing files kept.</source>
        <translation>
保留了 %1 个已有文件。</translation>
    </message>
    <message>
        <source>Export cancelled: %1 of %2 pictures copied; the copies made are kept.</source>
        <translation>导出已取消：已复制 %2 张图片中的 %1 张；已复制的会保留。</translation>
    </message>
    <message>
        <source>%1 of %2 pictures copied.</source>
        <translation>已复制 %2 张图片中的 %1 张。</translation>
    </message>
    <message>
        <source>Missing from the picture folder</source>
        <translation>图片文件夹中缺少</translation>
    </message>
    <message>
        <source>Not copied</source>
        <translation>没有复制</translation>
    </message>
    <message>
        <source>Not looked up, as the database refused</source>
        <translation>数据库拒绝，没有查找</translation>
    </message>
</context>
<context>
    <name>KRestoreBackupDialog</name>
    <message>
        <source>Choose the backup to restore:</source>
        <translation>选择要恢复的备份：</translation>
    </message>
    <message>
        <source>Restore backup</source>
        <translation>恢复备份</translation>
    </message>
    <message>
        <source>Scheme</source>
        <translation>方案</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>之前的操作</translation>
    </message>
    <message>
        <source>Restore...</source>
        <translation>恢复...</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>合并</translation>
    </message>
    <message>
        <source>Set all</source>
        <translation>全部设置</translation>
    </message>
    <message>
        <source>Delete scheme</source>
        <translation>删除方案</translation>
    </message>
    <message>
        <source>Drop table</source>
        <translation>删除表</translation>
    </message>
    <message>
        <source>Excel import</source>
        <translation>Excel 导入</translation>
    </message>
    <message>
        <source>Json import</source>
        <translation>JSON 导入</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>恢复</translation>
    </message>
    <message>
        <source>%1 - %2 - before: %3</source>
        <translation>%1 - %2 - 之前的操作：%3</translation>
    </message>
</context>
<context>
    <name>KRowActions</name>
    <message>
        <source>Add row</source>
        <translation>添加行</translation>
    </message>
    <message>
        <source>Delete row</source>
        <translation>删除行</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>导入</translation>
    </message>
    <message>
        <source>Import old json format</source>
        <translation>导入旧 JSON 格式</translation>
    </message>
    <message>
        <source>Set all row: sales</source>
        <translation>全部设为：销售</translation>
    </message>
    <message>
        <source>Set all row: not sales</source>
        <translation>全部设为：不销售</translation>
    </message>
    <message>
        <source>Add Table</source>
        <translation>添加表</translation>
    </message>
    <message>
        <source>Delete Table</source>
        <translation>删除表</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>The row with the key %1 was not added:
%2</source>
        <translation>键为 %1 的行没有添加：
%2</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>The row with the key %1 was added; the filter in force does not show it.</source>
        <translation>键为 %1 的行已添加；当前筛选不显示它。</translation>
    </message>
    <message>
        <source>Do you want to delete row %1, which has no key?</source>
        <translation>确定要删除没有键的第 %1 行吗？</translation>
    </message>
    <message>
        <source>Do you want to delete the row with the key %1?</source>
        <translation>确定要删除键为 %1 的行吗？</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>询问</translation>
    </message>
    <message>
        <source>The row with the key %1 was not deleted:
%2</source>
        <translation>键为 %1 的行没有删除：
%2</translation>
    </message>
    <message>
        <source>The rows of %1 were not changed:
%2</source>
        <translation>%1 的行没有更改：
%2</translation>
    </message>
    <message>
        <source>The table %1 shows no row to change.</source>
        <translation>表 %1 没有显示可更改的行。</translation>
    </message>
    <message>
        <source>not for sale</source>
        <translation>不销售</translation>
    </message>
    <message>
        <source>for sale</source>
        <translation>销售</translation>
    </message>
    <message>
        <source>Mark all %1 of the table %2 as %3?</source>
        <translation>把表 %2 的全部 %1 标记为%3？</translation>
    </message>
    <message>
        <source>Mark the %1 of the table %2 that pass the filter
%3
as %4?</source>
        <translation>把表 %2 中符合筛选条件
%3
的 %1 标记为%4？</translation>
    </message>
    <message>
        <source>Marking all rows not for sale...</source>
        <translation>正在把所有行标记为不销售...</translation>
    </message>
    <message>
        <source>Marking all rows for sale...</source>
        <translation>正在把所有行标记为销售...</translation>
    </message>
    <message>
        <source>Input Table Name</source>
        <translation>输入表名</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>The database(Product.mdb) do not have the table.
 Please check table name.</source>
        <translation>数据库(Product.mdb)中没有这个表。
请检查表名。</translation>
    </message>
    <message>
        <source>The table exists.</source>
        <translation>表已存在。</translation>
    </message>
    <message>
        <source>The table %1 was not copied:
%2</source>
        <translation>表 %1 没有复制：
%2</translation>
    </message>
    <message>
        <source>Do you want to delete the table?</source>
        <translation>确定要删除这个表吗？</translation>
    </message>
    <message>
        <source>The table %1 was not deleted:
%2</source>
        <translation>表 %1 没有删除：
%2</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>撤销</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>重做</translation>
    </message>
    <message>
        <source>Undo: %1</source>
        <translation>撤销：%1</translation>
    </message>
    <message>
        <source>Redo: %1</source>
        <translation>重做：%1</translation>
    </message>
    <message>
        <source>Mark the %1 of %2 not for sale</source>
        <translation>把 %2 的 %1 标记为不在售</translation>
    </message>
    <message>
        <source>Mark the %1 of %2 for sale</source>
        <translation>把 %2 的 %1 标记为在售</translation>
    </message>
</context>
<context>
    <name>KSavepoint</name>
    <message>
        <source>%1 failed on %2: %3</source>
        <translation>%2 上的 %1 失败：%3</translation>
    </message>
</context>
<context>
    <name>KSchemeBar</name>
    <message>
        <source>The product database could not be opened; schemes can be edited, but no new scheme can be made.
%1</source>
        <translation>无法打开产品数据库；可以编辑方案，但不能新建方案。
%1</translation>
    </message>
    <message>
        <source>The product database %1 could not be opened: schemes can be opened and edited, but making a new scheme, adding a table and exporting pictures need it.</source>
        <translation>无法打开产品数据库 %1：可以打开和编辑方案，但新建方案、添加表和导出图片需要它。</translation>
    </message>
    <message>
        <source>No product database (%1): schemes can be opened and edited, but making a new scheme, adding a table and exporting pictures need it.</source>
        <translation>没有产品数据库（%1）：可以打开和编辑方案，但新建方案、添加表和导出图片需要它。</translation>
    </message>
    <message>
        <source>The table configuration %1 cannot be used: %2.</source>
        <translation>表配置 %1 无法使用：%2。</translation>
    </message>
    <message>
        <source>Opening the scheme %1...</source>
        <translation>正在打开方案 %1...</translation>
    </message>
    <message>
        <source>The scheme %1 could not be opened:
%2</source>
        <translation>无法打开方案 %1：
%2</translation>
    </message>
    <message>
        <source>Adding the new rows of the product database...</source>
        <translation>正在添加产品数据库的新行...</translation>
    </message>
    <message>
        <source>Backing up the scheme...</source>
        <translation>正在备份方案...</translation>
    </message>
    <message>
        <source>The new rows of the product database were not added: the scheme could not be backed up.
%1</source>
        <translation>产品数据库的新行没有添加：无法备份方案。
%1</translation>
    </message>
    <message numerus="yes">
        <source>%n row(s) of the product database could not be added to the scheme.</source>
        <translation>
            <numerusform>产品数据库中有 %n 行无法添加到方案。</numerusform>
        </translation>
    </message>
    <message>
        <source>The new rows of the product database could not be added to the scheme:
%1</source>
        <translation>无法把产品数据库的新行添加到方案：
%1</translation>
    </message>
    <message>
        <source>Input OEM Name</source>
        <translation>输入 OEM 名称</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Copying the product tables into the new scheme...</source>
        <translation>正在把产品表复制到新方案...</translation>
    </message>
    <message>
        <source>The scheme was not created: its tables could not be copied:
%1</source>
        <translation>方案没有创建：无法复制它的表：
%1</translation>
    </message>
    <message>
        <source>These tables could not be copied into the new scheme:
%1</source>
        <translation>这些表无法复制到新方案：
%1</translation>
    </message>
    <message>
        <source>The scheme file %1 could not be created:
%2</source>
        <translation>无法创建方案文件 %1：
%2</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Current scheme is empty.</source>
        <translation>当前方案为空。</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>询问</translation>
    </message>
    <message>
        <source>Do you want to delete the scheme?</source>
        <translation>确定要删除这个方案吗？</translation>
    </message>
    <message>
        <source>The scheme file %1 could not be deleted:
%2</source>
        <translation>无法删除方案文件 %1：
%2</translation>
    </message>
    <message>
        <source>Restore backup...</source>
        <translation>恢复备份...</translation>
    </message>
    <message>
        <source>Restore backup</source>
        <translation>恢复备份</translation>
    </message>
    <message>
        <source>There is no backup to restore.</source>
        <translation>没有可恢复的备份。</translation>
    </message>
    <message>
        <source>Replace the scheme %1 by this backup?
%2
The scheme as it is now is backed up first.</source>
        <translation>用这个备份替换方案 %1？
%2
会先备份方案的当前状态。</translation>
    </message>
    <message>
        <source>Bring back the deleted scheme %1 from this backup?
%2</source>
        <translation>从这个备份找回已删除的方案 %1？
%2</translation>
    </message>
    <message>
        <source>Restoring the backup...</source>
        <translation>正在恢复备份...</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>The scheme %1 was restored from this backup:
%2</source>
        <translation>方案 %1 已从这个备份恢复：
%2</translation>
    </message>
    <message>
        <source>The backup was not restored; the scheme is as it was.
%1</source>
        <translation>备份没有恢复；方案保持原样。
%1</translation>
    </message>
    <message>
        <source>No scheme is open: the pictures exported are those of a scheme&apos;s products and series for sale.</source>
        <translation>没有打开的方案：导出的是某个方案中在售的产品和系列的图片。</translation>
    </message>
    <message>
        <source>Please select folder path to save</source>
        <translation>请选择保存的文件夹</translation>
    </message>
    <message>
        <source>Copying pictures...</source>
        <translation>正在复制图片...</translation>
    </message>
    <message>
        <source>There is already a file with the same name[%1]?</source>
        <translation>已有同名文件[%1]，是否替换？</translation>
    </message>
    <message>
        <source>Replace All</source>
        <translation>全部替换</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>替换</translation>
    </message>
    <message>
        <source>Don&apos;t copy</source>
        <translation>不复制</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Compare...</source>
        <translation>比较...</translation>
    </message>
    <message>
        <source>Compare schemes</source>
        <translation>比较方案</translation>
    </message>
    <message>
        <source>No scheme is open.</source>
        <translation>没有打开的方案。</translation>
    </message>
    <message>
        <source>Opened read-only: %1.</source>
        <translation>以只读方式打开：%1。</translation>
    </message>
    <message>
        <source>Update all schemes from master</source>
        <translation>从主数据库更新所有方案</translation>
    </message>
    <message>
        <source>There is no scheme to update.</source>
        <translation>没有可更新的方案。</translation>
    </message>
    <message numerus="yes">
        <source>Add the new rows of the product database to all %n scheme(s)? Each scheme is backed up first; schemes that another program has open are skipped.</source>
        <translation>
            <numerusform>把产品数据库的新行添加到全部 %n 个方案？每个方案都会先备份；其他程序打开的方案会被跳过。</numerusform>
        </translation>
    </message>
    <message>
        <source>Updating the schemes...</source>
        <translation>正在更新方案...</translation>
    </message>
    <message>
        <source>Updating the scheme %1 (%2 of %3)...</source>
        <translation>正在更新方案 %1（第 %2 个，共 %3 个）...</translation>
    </message>
    <message>
        <source>No scheme was updated:
%1</source>
        <translation>没有更新任何方案：
%1</translation>
    </message>
</context>
<context>
    <name>KSchemeCompareDialog</name>
    <message>
        <source>Compare schemes</source>
        <translation>比较方案</translation>
    </message>
    <message>
        <source>Compare with:</source>
        <translation>比较对象：</translation>
    </message>
    <message>
        <source>Compare</source>
        <translation>比较</translation>
    </message>
    <message>
        <source>Table</source>
        <translation>表</translation>
    </message>
    <message>
        <source>Added</source>
        <translation>新增</translation>
    </message>
    <message>
        <source>Removed</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Changed</source>
        <translation>修改</translation>
    </message>
    <message>
        <source>Sale flags</source>
        <translation>销售标记</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>说明</translation>
    </message>
    <message>
        <source>Row</source>
        <translation>行</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>键</translation>
    </message>
    <message>
        <source>Values</source>
        <translation>值</translation>
    </message>
    <message>
        <source>Sets the sale flags of the selected changed rows to the other side&apos;s</source>
        <translation>将所选修改行的销售标记设为另一方的值</translation>
    </message>
    <message>
        <source>Copy sale flags</source>
        <translation>复制销售标记</translation>
    </message>
    <message>
        <source>Compare %1</source>
        <translation>比较 %1</translation>
    </message>
    <message>
        <source>Backup: %1</source>
        <translation>备份：%1</translation>
    </message>
    <message>
        <source>Scheme: %1</source>
        <translation>方案：%1</translation>
    </message>
    <message>
        <source>Master: %1</source>
        <translation>主数据库：%1</translation>
    </message>
    <message>
        <source>Comparing with %1...</source>
        <translation>正在与 %1 比较...</translation>
    </message>
    <message>
        <source>The schemes were not compared.
%1</source>
        <translation>未比较方案。
%1</translation>
    </message>
    <message>
        <source>Not in the open scheme</source>
        <translation>不在打开的方案中</translation>
    </message>
    <message>
        <source>Not on the other side</source>
        <translation>不在另一方中</translation>
    </message>
    <message>
        <source>%1 (added: only in the open scheme; removed: only in %2). %3 of %4 tables differ.</source>
        <translation>%1（新增：仅在打开的方案中；删除：仅在 %2 中）。%4 个表中有 %3 个不同。</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>询问</translation>
    </message>
    <message numerus="yes">
        <source>Set the sale flag (%1) of %n row(s) of %2 in %3 to the value in %4?
The scheme is backed up first.</source>
        <translation>
            <numerusform>将 %3 中 %2 的 %n 行的销售标记（%1）设为 %4 中的值？
会先备份方案。</numerusform>
        </translation>
    </message>
    <message>
        <source>Copying sale flags...</source>
        <translation>正在复制销售标记...</translation>
    </message>
    <message>
        <source>No sale flag was copied.
%1</source>
        <translation>未复制任何销售标记。
%1</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>提示</translation>
    </message>
    <message numerus="yes">
        <source>The sale flags of %n row(s) were copied.</source>
        <translation>
            <numerusform>已复制 %n 行的销售标记。</numerusform>
        </translation>
    </message>
    <message>
        <source>Columns only here: %1.</source>
        <translation>仅此方有的列：%1。</translation>
    </message>
    <message>
        <source>Columns only there: %1.</source>
        <translation>仅另一方有的列：%1。</translation>
    </message>
</context>
<context>
    <name>KSchemeComparison</name>
    <message>
        <source>Comparing schemes</source>
        <translation>比较方案</translation>
    </message>
    <message>
        <source>the file does not exist</source>
        <translation>文件不存在</translation>
    </message>
    <message>
        <source>Comparing the table %1</source>
        <translation>比较表 %1</translation>
    </message>
    <message>
        <source>The rows cannot be matched: the table has no key that is unique on both sides.</source>
        <translation>无法对应各行：该表在两边都没有唯一的键。</translation>
    </message>
    <message>
        <source>The table has no key column: rows are matched by their row number.</source>
        <translation>该表没有键列：按行号对应各行。</translation>
    </message>
    <message>
        <source>The key %1 is empty or repeated in some rows: rows are matched by their row number.</source>
        <translation>键 %1 在某些行中为空或重复：按行号对应各行。</translation>
    </message>
    <message>
        <source>Copying sale flags into the table %1</source>
        <translation>将销售标记复制到表 %1</translation>
    </message>
    <message>
        <source>the table has no sale flag to copy</source>
        <translation>该表没有可复制的销售标记</translation>
    </message>
    <message>
        <source>the row %1 has changed since the comparison; nothing was copied, compare again</source>
        <translation>行 %1 在比较之后已被修改；未复制任何内容，请重新比较</translation>
    </message>
    <message>
        <source>Copying the tables to compare</source>
        <translation>复制要比较的表</translation>
    </message>
    <message>
        <source>Copy the sale flags of %1 rows into %2</source>
        <translation>将 %1 行的销售标记复制到 %2</translation>
    </message>
</context>
<context>
    <name>KSchemeLock</name>
    <message>
        <source>a program that is just taking the lock</source>
        <translation>一个正在获取锁的程序</translation>
    </message>
    <message>
        <source>someone</source>
        <translation>某人</translation>
    </message>
    <message>
        <source>an unknown time</source>
        <translation>未知时间</translation>
    </message>
    <message>
        <source>%1 on %2 (%3, process %4) since %5</source>
        <translation>%2 上的 %1（%3，进程 %4）自 %5 起</translation>
    </message>
    <message>
        <source>Locking the scheme</source>
        <translation>锁定方案</translation>
    </message>
    <message>
        <source>it is held by %1</source>
        <translation>它被 %1 占用</translation>
    </message>
    <message>
        <source>other programs are taking it at the same time</source>
        <translation>其他程序正在同时获取它</translation>
    </message>
</context>
<context>
    <name>KSchemeName</name>
    <message>
        <source>The scheme name must not contain control characters.</source>
        <translation>方案名称不能包含控制字符。</translation>
    </message>
    <message>
        <source>The scheme name must not contain any of the characters %1</source>
        <translation>方案名称不能包含以下任何字符 %1</translation>
    </message>
    <message>
        <source>The scheme name must begin with a letter, digit or other visible character, not with a dot.</source>
        <translation>方案名称必须以字母、数字或其他可见字符开头，不能以点开头。</translation>
    </message>
    <message>
        <source>The scheme name must not end with a dot or a space.</source>
        <translation>方案名称不能以点或空格结尾。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a device name of Windows and cannot name a file.</source>
        <translation>“%1”是 Windows 的设备名，不能用作文件名。</translation>
    </message>
</context>
<context>
    <name>KSchemeSession</name>
    <message>
        <source>Opening the product database</source>
        <translation>打开产品数据库</translation>
    </message>
    <message>
        <source>Deleting the scheme</source>
        <translation>删除方案</translation>
    </message>
    <message>
        <source>the scheme is not open</source>
        <translation>方案没有打开</translation>
    </message>
    <message>
        <source>Backing up the scheme</source>
        <translation>备份方案</translation>
    </message>
    <message>
        <source>Deleting the table</source>
        <translation>删除表</translation>
    </message>
    <message>
        <source>the table is configured</source>
        <translation>这个表是配置的表</translation>
    </message>
    <message>
        <source>Counting the rows</source>
        <translation>统计行数</translation>
    </message>
    <message>
        <source>Adding a row</source>
        <translation>添加行</translation>
    </message>
    <message>
        <source>Deleting a row</source>
        <translation>删除行</translation>
    </message>
    <message>
        <source>Changing every row</source>
        <translation>修改所有行</translation>
    </message>
    <message>
        <source>Comparing schemes</source>
        <translation>比较方案</translation>
    </message>
    <message>
        <source>the product database is not open</source>
        <translation>产品数据库未打开</translation>
    </message>
    <message>
        <source>No scheme is open.</source>
        <translation>没有打开的方案。</translation>
    </message>
    <message>
        <source>No step to undo.</source>
        <translation>没有可撤销的步骤。</translation>
    </message>
    <message>
        <source>No step to redo.</source>
        <translation>没有可重做的步骤。</translation>
    </message>
    <message>
        <source>%1 is editing it</source>
        <translation>%1 正在编辑它</translation>
    </message>
    <message>
        <source>its lock could not be taken: %1</source>
        <translation>无法获取它的锁：%1</translation>
    </message>
    <message>
        <source>its lock was taken over by %1</source>
        <translation>它的锁已被 %1 接管</translation>
    </message>
    <message>
        <source>the scheme is open read-only: %1</source>
        <translation>方案以只读方式打开：%1</translation>
    </message>
    <message>
        <source>Adding the new rows of the product database</source>
        <translation>添加产品数据库的新行</translation>
    </message>
    <message>
        <source>%1: %2 row(s) added, %3 could not be added: %4</source>
        <translation>%1：添加了 %2 行，%3 行无法添加：%4</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n row(s) added</source>
        <translation>
            <numerusform>%1：添加了 %n 行</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: up to date</source>
        <translation>%1：已是最新</translation>
    </message>
    <message>
        <source>%1: skipped, %2</source>
        <translation>%1：已跳过，%2</translation>
    </message>
    <message>
        <source>%1: failed: %2</source>
        <translation>%1：失败：%2</translation>
    </message>
    <message>
        <source>%1: not updated, the update was cancelled</source>
        <translation>%1：未更新，更新已取消</translation>
    </message>
    <message>
        <source>Updating all schemes from the product database</source>
        <translation>从产品数据库更新所有方案</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>it could not be backed up: %1</source>
        <translation>无法备份它：%1</translation>
    </message>
    <message>
        <source>Restoring the backup</source>
        <translation>恢复备份</translation>
    </message>
    <message>
        <source>Adding the table</source>
        <translation>添加表</translation>
    </message>
</context>
<context>
    <name>KSchemeStore</name>
    <message>
        <source>Opening the scheme</source>
        <translation>打开方案</translation>
    </message>
    <message>
        <source>Backing up the scheme</source>
        <translation>备份方案</translation>
    </message>
    <message>
        <source>the scheme is not open</source>
        <translation>方案没有打开</translation>
    </message>
    <message>
        <source>Deleting the scheme</source>
        <translation>删除方案</translation>
    </message>
</context>
<context>
    <name>KSchemeTableCopier</name>
    <message>
        <source>The master database is not open.</source>
        <translation>主数据库没有打开。</translation>
    </message>
</context>
<context>
    <name>KTableBrowser</name>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>The value could not be saved in the table %1:
%2</source>
        <translation>无法把值保存到表 %1：
%2</translation>
    </message>
    <message>
        <source>The table %1 is not in the scheme.</source>
        <translation>表 %1 不在方案中。</translation>
    </message>
    <message>
        <source>%1 - the rows could not be counted: %2</source>
        <translation>%1 - 无法统计行数：%2</translation>
    </message>
    <message>
        <source>%1 - %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 - filter: %2 - the rows could not be counted: %3</source>
        <translation>%1 - 筛选：%2 - 无法统计行数：%3</translation>
    </message>
    <message>
        <source>%1 - filter: %2 - %3 of %4</source>
        <translation>%1 - 筛选：%2 - %3 / %4</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>No row of the table %1 matches the condition
%2</source>
        <translation>表 %1 中没有符合条件的行
%2</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>The database refused the condition
%1

%2

The table shows the rows it showed before.</source>
        <translation>数据库拒绝了条件
%1

%2

表格仍显示之前的行。</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>查找</translation>
    </message>
    <message>
        <source>Click a cell of the column to search in first.</source>
        <translation>请先点击要查找的那一列中的单元格。</translation>
    </message>
    <message>
        <source>Find Key:</source>
        <translation>查找内容：</translation>
    </message>
    <message>
        <source>No row of the table %1 holds &quot;%2&quot; in the column %3.</source>
        <translation>表 %1 的列 %3 中没有包含“%2”的行。</translation>
    </message>
</context>
<context>
    <name>KTableCopy</name>
    <message>
        <source>the source database is not open</source>
        <translation>源数据库没有打开</translation>
    </message>
    <message>
        <source>the destination database is not open</source>
        <translation>目标数据库没有打开</translation>
    </message>
    <message>
        <source>the source database has no such table</source>
        <translation>源数据库中没有这个表</translation>
    </message>
    <message>
        <source>the source&apos;s table has no column %1</source>
        <translation>源数据库的表没有列 %1</translation>
    </message>
    <message>
        <source>cannot create it: %1</source>
        <translation>无法创建：%1</translation>
    </message>
    <message>
        <source>cannot copy its rows: %1</source>
        <translation>无法复制它的行：%1</translation>
    </message>
    <message>
        <source>cannot read it: %1</source>
        <translation>无法读取：%1</translation>
    </message>
    <message>
        <source>cannot prepare the insert: %1</source>
        <translation>无法准备插入语句：%1</translation>
    </message>
    <message>
        <source>cannot copy a row: %1</source>
        <translation>无法复制一行：%1</translation>
    </message>
    <message>
        <source>reading it stopped: %1</source>
        <translation>读取中断：%1</translation>
    </message>
    <message>
        <source>Copying a table</source>
        <translation>复制表</translation>
    </message>
</context>
<context>
    <name>KTableExport</name>
    <message>
        <source>Cannot write the export</source>
        <translation>无法写入导出文件</translation>
    </message>
    <message>
        <source>Cannot read the table %1</source>
        <translation>无法读取表 %1</translation>
    </message>
    <message>
        <source>Export cancelled</source>
        <translation>导出已取消</translation>
    </message>
    <message>
        <source>nothing was written</source>
        <translation>未写入任何内容</translation>
    </message>
</context>
<context>
    <name>KTableExportAction</name>
    <message>
        <source>Notice</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>No table is shown: choose the table to export first.</source>
        <translation>没有显示任何表格：请先选择要导出的表格。</translation>
    </message>
    <message>
        <source>Export table</source>
        <translation>导出表格</translation>
    </message>
    <message>
        <source>A filter is in force: %1
Export only the %2 it shows, or every row of %3?</source>
        <translation>当前有筛选条件：%1
只导出其显示的 %2，还是导出 %3 的所有行？</translation>
    </message>
    <message>
        <source>rows</source>
        <translation>行</translation>
    </message>
    <message>
        <source>Rows shown</source>
        <translation>显示的行</translation>
    </message>
    <message>
        <source>All rows</source>
        <translation>所有行</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Excel workbook (*.xlsx);;CSV UTF-8 (*.csv)</source>
        <translation>Excel 工作簿 (*.xlsx);;CSV UTF-8 (*.csv)</translation>
    </message>
    <message>
        <source>Exporting %1...</source>
        <translation>正在导出 %1...</translation>
    </message>
    <message>
        <source>Export cancelled: %1 was not written.</source>
        <translation>导出已取消：未写入 %1。</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>%1 was not written:
%2</source>
        <translation>未写入 %1：
%2</translation>
    </message>
    <message>
        <source>%1 of %2 exported to %3.</source>
        <translation>%2 的 %1 已导出到 %3。</translation>
    </message>
</context>
<context>
    <name>KWriteTransaction</name>
    <message>
        <source>%1 is locked by another program</source>
        <translation>%1 被另一个程序锁定</translation>
    </message>
    <message>
        <source>%1 is not open</source>
        <translation>%1 没有打开</translation>
    </message>
    <message>
        <source>Cannot write to %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>Cannot save the changes to %1: %2</source>
        <translation>无法保存对 %1 的更改：%2</translation>
    </message>
    <message>
        <source>Cannot begin a transaction on %1: %2</source>
        <translation>无法在 %1 上开始事务：%2</translation>
    </message>
</context>
<context>
    <name>KXlsReader</name>
    <message>
        <source>%1 is not a readable Excel 97-2003 workbook (FreeXL error %2).</source>
        <translation>%1 不是可读取的 Excel 97-2003 工作簿（FreeXL 错误 %2）。</translation>
    </message>
    <message>
        <source>%1 holds no worksheet.</source>
        <translation>%1 中没有工作表。</translation>
    </message>
    <message>
        <source>%1 has no sheet %2.</source>
        <translation>%1 中没有第 %2 个工作表。</translation>
    </message>
    <message>
        <source>%1: sheet %2 cannot be read (FreeXL error %3).</source>
        <translation>%1：无法读取第 %2 个工作表（FreeXL 错误 %3）。</translation>
    </message>
</context>
<context>
    <name>KXlsxReader</name>
    <message>
        <source>its parts unpack to more than %1 MB</source>
        <translation>它的各部分解压后超过 %1 MB</translation>
    </message>
    <message>
        <source>its part %1 unpacks to more than %2 MB</source>
        <translation>它的部分 %1 解压后超过 %2 MB</translation>
    </message>
    <message>
        <source>%1 is too large to read: %2.</source>
        <translation>%1 太大，无法读取：%2。</translation>
    </message>
    <message>
        <source>%1 is not an Excel workbook: it is a damaged zip archive.</source>
        <translation>%1 不是 Excel 工作簿：它是一个损坏的 zip 压缩包。</translation>
    </message>
    <message>
        <source>%1 is a zip archive but not an Excel workbook.</source>
        <translation>%1 是 zip 压缩包，但不是 Excel 工作簿。</translation>
    </message>
    <message>
        <source>%1: the workbook names a sheet that it does not contain.</source>
        <translation>%1：工作簿列出了一个它不包含的工作表。</translation>
    </message>
    <message>
        <source>%1 is damaged: %2 cannot be read (%3, line %4).</source>
        <translation>%1 已损坏：无法读取 %2（%3，第 %4 行）。</translation>
    </message>
    <message>
        <source>%1 is damaged: %2 cannot be read.</source>
        <translation>%1 已损坏：无法读取 %2。</translation>
    </message>
    <message>
        <source>%1 holds no worksheet.</source>
        <translation>%1 中没有工作表。</translation>
    </message>
    <message>
        <source>%1 has no sheet %2.</source>
        <translation>%1 中没有第 %2 个工作表。</translation>
    </message>
    <message>
        <source>its shared strings take more than %1 MB</source>
        <translation>它的共享字符串超过 %1 MB</translation>
    </message>
    <message>
        <source>%1 is damaged: its sheet %2 is missing.</source>
        <translation>%1 已损坏：缺少工作表 %2。</translation>
    </message>
    <message>
        <source>Reading %1 was cancelled.</source>
        <translation>读取 %1 已取消。</translation>
    </message>
    <message>
        <source>the texts of its sheet take more than %1 MB</source>
        <translation>它的工作表文本超过 %1 MB</translation>
    </message>
</context>
<context>
    <name>KXlsxWriter</name>
    <message>
        <source>Cannot write %1 (error %2).</source>
        <translation>无法写入 %1（错误 %2）。</translation>
    </message>
    <message>
        <source>Cannot create %1 (error %2).</source>
        <translation>无法创建 %1（错误 %2）。</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>Cannot write %1: it was not opened.</source>
        <translation>无法写入 %1：文件未打开。</translation>
    </message>
</context>
<context>
    <name>KvLanguage</name>
    <message>
        <source>OEM config</source>
        <translation>OEM 配置</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>Excel (*.xls *.xlsx)</source>
        <translation>Excel 文件 (*.xls *.xlsx)</translation>
    </message>
    <message>
        <source>Json (*.json)</source>
        <translation>JSON 文件 (*.json)</translation>
    </message>
    <message>
        <source>The scheme name exists.</source>
        <translation>方案名称已存在。</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Reading %1...</source>
        <translation>正在读取 %1...</translation>
    </message>
    <message>
        <source>The rows of the table %1 cannot be told apart.</source>
        <translation>无法区分表 %1 的各行。</translation>
    </message>
    <message>
        <source>The row is no longer stored as shown.</source>
        <translation>这一行已不再是显示的样子。</translation>
    </message>
    <message>
        <source>1 row</source>
        <translation>1 行</translation>
    </message>
    <message>
        <source>%1 rows</source>
        <translation>%1 行</translation>
    </message>
    <message>
        <source>The table %1 has no column %2.</source>
        <translation>表 %1 没有第 %2 列。</translation>
    </message>
    <message>
        <source>Backing up the scheme</source>
        <translation>备份方案</translation>
    </message>
    <message>
        <source>Restoring the backup</source>
        <translation>恢复备份</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>the scheme is locked by another program</source>
        <translation>方案被另一个程序锁定</translation>
    </message>
    <message>
        <source>the scheme file does not exist</source>
        <translation>方案文件不存在</translation>
    </message>
    <message>
        <source>Removing old backups</source>
        <translation>删除旧备份</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Not every row of the table %1 could be changed.</source>
        <translation>表 %1 的行没有全部更改。</translation>
    </message>
    <message>
        <source>the scheme file ends before its last page</source>
        <translation>方案文件在最后一页之前就结束了</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>磁盘已满</translation>
    </message>
    <message>
        <source>the backup is damaged: %1</source>
        <translation>备份已损坏：%1</translation>
    </message>
    <message>
        <source>the backup holds no tables</source>
        <translation>备份中没有表</translation>
    </message>
    <message>
        <source>the backup holds none of the configured tables (%1)</source>
        <translation>备份中没有任何已配置的表（%1）</translation>
    </message>
    <message>
        <source>the backup file does not exist</source>
        <translation>备份文件不存在</translation>
    </message>
    <message>
        <source>the backup is empty (0 bytes)</source>
        <translation>备份是空的（0 字节）</translation>
    </message>
    <message>
        <source>Add the row with the key %1 to %2</source>
        <translation>向 %2 添加键为 %1 的行</translation>
    </message>
    <message>
        <source>Delete the row with the key %1 from %2</source>
        <translation>从 %2 删除键为 %1 的行</translation>
    </message>
    <message>
        <source>The table %1 is not in the scheme.</source>
        <translation>表 %1 不在方案中。</translation>
    </message>
    <message>
        <source>Edit %1 of the row with the key %2 in %3</source>
        <translation>编辑 %3 中键为 %2 的行的 %1</translation>
    </message>
</context>
</TS>
