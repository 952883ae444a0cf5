<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>KBrandOverview</name>
    <message>
        <source>not read: stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the record gives no package address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not stored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the record holds no SHA-256 and size of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds %2 bytes, the record gives %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was downloaded, but the copy cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has the SHA-256 %2, the record gives %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KBrandsWidget</name>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>客牌</source>
        <translation>Brand</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>发布版本</source>
        <translation>Released</translation>
    </message>
    <message>
        <source>测试版本</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>上一版本</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>发布时间</source>
        <translation>Released at</translation>
    </message>
    <message>
        <source>升级包校验</source>
        <translation>Package</translation>
    </message>
    <message>
        <source>启动图</source>
        <translation>Splash images</translation>
    </message>
    <message>
        <source>清理旧升级包...</source>
        <translation>Prune old packages...</translation>
    </message>
    <message>
        <source>读取失败</source>
        <translation>unreadable</translation>
    </message>
    <message>
        <source>测试中</source>
        <translation>testing</translation>
    </message>
    <message>
        <source>已发布</source>
        <translation>released</translation>
    </message>
    <message>
        <source>无版本记录</source>
        <translation>no record</translation>
    </message>
    <message>
        <source>一致</source>
        <translation>verified</translation>
    </message>
    <message>
        <source>记录无校验值</source>
        <translation>not recorded</translation>
    </message>
    <message>
        <source>升级包缺失</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>与记录不一致</source>
        <translation>mismatch</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>unreadable</translation>
    </message>
    <message>
        <source>……另有 %1 项</source>
        <translation>... and %1 more</translation>
    </message>
    <message>
        <source>正在读取 %1 个客牌……</source>
        <translation>Reading %1 brands...</translation>
    </message>
    <message>
        <source>无法读取存储：%1</source>
        <translation>The storage cannot be read: %1</translation>
    </message>
    <message>
        <source>%1 个客牌，其中 %2 个有问题（见红色项，鼠标停留可看原因）</source>
        <translation>%1 brands, %2 with problems (in red; hover for the reason)</translation>
    </message>
    <message>
        <source>%1 个客牌</source>
        <translation>%1 brands</translation>
    </message>
    <message>
        <source>清理旧升级包</source>
        <translation>Prune old packages</translation>
    </message>
    <message>
        <source>请先在表中选择一个客牌。</source>
        <translation>Choose a brand in the table first.</translation>
    </message>
    <message>
        <source>无法列出客牌 %1 的升级包：
%2</source>
        <translation>The packages of %1 cannot be listed:
%2</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>客牌 %1 没有可清理的升级包：每个升级包都仍被引用。

%2</source>
        <translation>%1 has no packages to prune: every package is still named.

%2</translation>
    </message>
    <message>
        <source>%1（%2 字节）</source>
        <translation>%1 (%2 bytes)</translation>
    </message>
    <message>
        <source>%1（开始于 %2）</source>
        <translation>%1 (started %2)</translation>
    </message>
    <message>
        <source>客牌 %1 中以下 %2 个升级包（共 %3 字节）已没有任何记录引用，将被删除：
%4</source>
        <translation>Packages of %1 that nothing names any more, to be deleted (%2, %3 bytes):
%4</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>

以下超过一天未完成的上传将被中止：
%1</source>
        <translation>

These uploads, unfinished for more than a day, will be aborted:
%1</translation>
    </message>
    <message>
        <source>

保留（仍被引用）：
%1</source>
        <translation>

Kept (still named):
%1</translation>
    </message>
    <message>
        <source>

是否删除？</source>
        <translation>

Delete them?</translation>
    </message>
    <message>
        <source>已删除 %1 个升级包，中止 %2 个未完成的上传。</source>
        <translation>Packages deleted: %1. Unfinished uploads aborted: %2.</translation>
    </message>
    <message>
        <source>
以下升级包在列出后又被引用或重新上传，已保留：
%1</source>
        <translation>
These packages came to be named or were stored anew after the list was made and were kept:
%1</translation>
    </message>
    <message>
        <source>清理中断：%1

%2</source>
        <translation>Pruning stopped: %1

%2</translation>
    </message>
    <message>
        <source>保留最新版本数：</source>
        <translation>Keep the newest versions:</translation>
    </message>
</context>
<context>
    <name>KCsvReader</name>
    <message>
        <source>Cannot open %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is too large to import (more than %2 MB).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not UTF-8 text: save it as &quot;CSV UTF-8&quot; and try again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KExcelHelper</name>
    <message>
        <source>Cannot open %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not an Excel workbook (.xls or .xlsx).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds one sheet only.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KFileKind</name>
    <message>
        <source>is a folder, not a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a link to %1, which does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a named pipe (FIFO), not a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a device, not a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a socket, not a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KInputPasswordDialog</name>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please input the password:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password was wrong. Please input it again (try %1 of %2):</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KJsonFunc</name>
    <message>
        <source>Cannot read %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not valid JSON (offset %2: %3)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KOssBackend</name>
    <message>
        <source>No S3 credentials: AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not set and the credentials file %1 cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The profile &quot;%1&quot; of %2 lacks aws_access_key_id or aws_secret_access_key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The credentials file %1 has no profile &quot;%2&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder name &quot;%1&quot; is not allowed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot list the folder %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The object name &quot;%1&quot; is not allowed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The object %1 does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read the object %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read the object %1: its size and time are not known</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The object %1 is %2 bytes, more than the %3 bytes that are read at most</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading the object %1 failed: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file %1 does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot create the folder of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading the content of %1 failed: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writing %1 failed: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The transfer of %1 was cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The object %1 exists already</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot store %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The object %1 was deleted by another program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The object %1 was changed by another program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot create the folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot create the lock file %1 in the folder %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading %1 failed: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot rename %1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot delete %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The storage backend &quot;%1&quot; is not known</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The object name &quot;&quot; is not allowed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The object name &quot;%1&quot; cannot be stored: it has a &quot;%2&quot; folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>another client stored %1 first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>another client changed %1 since it was read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Looking up %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The object %1 is %2, more than the %3 bytes that are read at most</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writing %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Listing the folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 failed: the answer is not a listing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 failed: the listing cannot be read (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 failed: the listing stopped without a way to continue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading %1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploading %1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 failed: the file cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 failed: the service gave no upload id</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 failed: the service did not confirm part %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Renaming %1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the copy %2 was made, but deleting %3 failed: %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleting %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Check the date, time and time zone of this computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the object is larger than %1 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 did not answer within %2 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 failed: the service refused to replace %2 on the condition that it still holds what was read, although it does (ETag %3, sent quoted and bare): %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The storage service %1 (bucket %2) does not guarantee what keeps two publishers from overwriting each other&apos;s records: %3. To publish there all the same, at that risk, set acceptUnguardedWrites=true in the group [storage] of the settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trying the conditional writes of %1 on %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploading %1 to %2 failed: it is larger than the %3 bytes of one write, and the storage service %4 ignores the condition of a multipart upload&apos;s completion. To upload it there all the same, at that risk, set acceptUnguardedWrites=true in the group [storage] of the settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no file is there</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the content could not be hashed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a valid address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is neither an http(s) nor a file address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Another step of this program is changing the folder %1. Try again in a moment.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The lock file %1 that this program left in the folder %2 cannot be removed. Check that the folder is writable and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copying %1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 failed: %2 does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 failed: another client changed %2 since it was read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 failed: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is held by another program: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is held since %2 by %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Another program is changing the folder %1 (%2, process %3 on %4). Try again in a moment.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder %1 is locked by its lock file %2, which names no holder (a program is creating it, or ended while it did). It is taken over once it has not changed for %3 seconds; try again then.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is held since %2 by a lock that names no holder; it is taken over once it has not changed for %3 seconds, try again then</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an unfinished upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This storage cannot list the objects under %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This storage cannot list the unfinished uploads under %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This storage cannot abort the upload of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Listing the objects under %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Listing the unfinished uploads under %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Aborting the upload %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hashing the content of %1 failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading back %1 failed: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KPackageBuilder</name>
    <message>
        <source>is a link loop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a link to %1, which does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the name cannot be stored as it is (not valid in the file names&apos; encoding)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a link that leads outside the folder, to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a link loop: it leads back to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is neither a file nor a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>reading failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>compressing was cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be compressed (out of memory?)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be created: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>writing failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder for the package does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>these entries cannot go into a package:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder holds no files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the package made before cannot be replaced</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be renamed from %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>grew past 4 GiB while it was being packed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KPackageCheck</name>
    <message>
        <source>has further bytes after the end of the zip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is empty, not a zip package</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is cut short: it ends inside the entry %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is cut short: it ends inside the header of an entry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is not a zip package (%1 bytes)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is cut short: it ends before the end of its central directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has a damaged zip64 end record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is not a zip package: it does not begin with a zip entry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is damaged: the bytes at offset %1 are no part of a zip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the entry %1 has a damaged extra field</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the entry %1 is encrypted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the entry %1 uses compression method %2; a package holds stored or deflated entries only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the entry %1 is stored without its size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be checked: out of memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the entry %1 holds more than the %2 bytes its header gives</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the entry %1 is damaged: its compressed data cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the entry %1 is damaged: its compressed data ends before its recorded size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the entry %1 is damaged: its compressed data does not end at its recorded size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the local header and the data descriptor of the entry %1 disagree</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the entry %1 is damaged: it holds %2 compressed bytes, its header gives %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the entry %1 is damaged: it unpacks to %2 bytes, its header gives %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the entry %1 is damaged: its CRC-32 is %2, its header gives %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the central directory&apos;s entry %1 has a damaged extra field</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the central directory lists the entry %1 at offset %2, where no entry begins</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the central directory lists the entry %1 twice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>name %1 against %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>compression method</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>flags</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CRC-32</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the central directory and the local header of the entry %1 disagree (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is an empty zip: it holds no entries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is one part of a zip split over several files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds the entry %1, which its central directory does not list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is damaged: its end record does not describe its central directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a symbolic link to %1, outside the package&apos;s folder; give the package file itself</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the entry %1 would land outside the folder the package is unpacked into: its name is an absolute path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the entry %1 would land outside the folder the package is unpacked into: its name goes up with &quot;..&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KPackagePruner</name>
    <message>
        <source>the record&apos;s released package</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the record&apos;s packageUrl</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the record&apos;s test package</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the record&apos;s previous package (rollback)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the pending test version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the released version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the previous version %1 (rollback)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the restored version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>one of the newest %1 versions (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>another program is publishing for this brand (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: now named by %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: stored anew since it was listed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the statement of version %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KReleasePublisher</name>
    <message>
        <source>(none)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>version %1 is now %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>test version %1 is gone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>test version %1 was uploaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>test version %1 is now %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the package address is now %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the records have not been read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>they changed since they were read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is larger than %1 MB; records and logs that large are not read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was deleted by someone else</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was changed by someone else and %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was changed by someone else</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was created by someone else</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; %1 was changed too</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>: its last entry is now [%1]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>another program is publishing for this brand (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; %1 could not be put back and holds the entry of this upload (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the brand&apos;s records were not read (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was stored by someone else during this upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was stored, but the storage gave no checksum of it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is not found in storage after its upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds %1 bytes after its upload, but %2 were sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>version &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is not a version number (digits with an optional fractional part, such as 1.24)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds the version &quot;%1&quot;, which is not a version number; publishing over it must be confirmed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is not the package made for %1 version %2 (%3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>writing UpdateLog.txt failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was changed by someone else during this upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>writing Update.txt failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was changed by someone else during the rollback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was changed by someone else during the release</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds no test version to release</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds the test version %1, not %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds the test version &quot;%1&quot;, which is not a version number; upload a version first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the package of version %1 is no longer stored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds %1 bytes, but the package of version %2 had %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds no previous version to roll back to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds the previous version &quot;%1&quot;, which is not a version number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds no address of the package of version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the package could not be checked after the upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was stored and recorded, but could not be checked afterwards: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update.txt was replaced after this upload wrote it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was replaced by someone else after this upload wrote it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds other bytes than this upload stored (%1 bytes, ETag %2; this upload: %3 bytes, ETag %4)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is no longer stored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>: someone else replaced it after this upload stored it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; %1 was put back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; %1 could not be put back and names this package (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the stored package is not the one uploaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was released; a released package is never replaced. Upload the new package as version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is not above %1, the highest version number this brand has used (in its record, log or stored packages); a number is used only once. Upload it as version %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is the pending test version; replacing its upload must be confirmed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>release notes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1 &quot;%2&quot; would be read as the header of a version in the log; reword it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>gives no download address of version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds no SHA-256 and size of the package of version %1 to check it with; upload it again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>answered &quot;%1&quot;: customers could not download version %2 from there</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>serves %1 bytes with SHA-256 %2, but the record gives %3 bytes with SHA-256 %4 for version %5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds the test version %1, which is not above the released version %2; a release never lowers the version. Upload the package again as version %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be written to check the package: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was downloaded, but the copy cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds other bytes than the package of version %1 (SHA-256 %2, recorded %3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no new version number above %1 can be formed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was stored by someone else during this rollback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds %1 bytes after the copy, but %2 were copied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder&apos;s lock, held for the step and removed at its end</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the package</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the version log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the version record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a copy inside the storage of %1 (while it holds ETag %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>signing keys</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the statement of version %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 statements of this version and state are stored; no further name is free</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KReleaseSigning</name>
    <message>
        <source>%1 holds &quot;%2&quot;, which is not an Ed25519 public key in base64</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Signing key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>may be read by other users; make it readable by its owner only (chmod 600)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is not a key file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds no Ed25519 private key in PEM (kvupgrade keygen makes one)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 lists the public keys that sign the releases of %2, but no private key is configured (privateKeyFile in [signing] or %3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no public key is listed for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not one of the public keys listed for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the private key %1 (public key %2) may not sign: %3 (publicKeys in [signing] of the settings)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>signing with %1 failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key pair</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>exists already; a key is never written over</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenSSL could not make an Ed25519 key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenSSL could not write the key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be written: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KReleaseVerifier</name>
    <message>
        <source>Verify</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>does not exist: nothing is published</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>released</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the package of the previous version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (and %2 more mismatches)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>names no release statement of the %1 version %2 (published before statements were kept)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>names no release statement of the %1 version %2, but public keys are listed for %3: clients that check signatures refuse it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>names the statement %1 of the %2 version %3, which is not in the brand&apos;s folder &quot;%4&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is named by the record as the statement of the %1 version %2, but is not stored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the package of the %1 version %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is not signed (no public keys are listed for %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is not signed, but public keys are listed for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1; no public keys are listed for %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>signed by %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>gives %1 &quot;%2&quot;, but the record gives &quot;%3&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a statement of the brand %1, not %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the state</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the package address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the SHA-256</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is named for another version or state than it gives (%1, %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the package of version %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>gives no address of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has no recorded SHA-256 and size to check it with</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is no longer stored (pruned)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds %2 bytes with SHA-256 %3, but %4 bytes with SHA-256 %5 were published</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 bytes, SHA-256 %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 answered &quot;%2&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not stored</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KSplashImage</name>
    <message>
        <source>%1 cannot be read as a picture: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is too large (%2 x %3 pixels).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KSplashScreenWidget</name>
    <message>
        <source>增加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1
%2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading the images of %1 ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot list the images of %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Some images could not be downloaded:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Image File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image files (*.jpg;*.bmp;*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It&apos;s not image format.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No brand is chosen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Images cannot be prepared: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adding %1 to %2 ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot upload the image.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot upload the count of images.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to remove it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleting %1 ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot delete %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleted successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Renumbering the images of %1 ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was deleted, but the gap in the numbering could not be closed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was deleted, but the count of images could not be uploaded.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KSplashStore</name>
    <message>
        <source>cannot write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>other programs kept taking every free name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was copied to %1 but cannot be deleted: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>other programs kept changing the images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>other programs kept changing it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be copied to %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is %1 MiB; a splash image may have at most %2 MiB</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KUpgradeSettings</name>
    <message>
        <source>the temporary folder %1 does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no file can be made in the temporary folder %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KUpgradeWidget</name>
    <message>
        <source>升级包路径：</source>
        <translation>Upgrade folder:</translation>
    </message>
    <message>
        <source>[1]选择路径</source>
        <translation>[1] Choose folder</translation>
    </message>
    <message>
        <source>升级文件(压缩后)：</source>
        <translation>Package (compressed):</translation>
    </message>
    <message>
        <source>[2]压缩文件</source>
        <translation>[2] Compress</translation>
    </message>
    <message>
        <source>当前版本号:</source>
        <translation>Current version:</translation>
    </message>
    <message>
        <source>--&gt;版本号递增--&gt;</source>
        <translation>--&gt; next version --&gt;</translation>
    </message>
    <message>
        <source>升级后版本号:</source>
        <translation>New version:</translation>
    </message>
    <message>
        <source>升级日志:</source>
        <translation>Release notes:</translation>
    </message>
    <message>
        <source>[3]上传</source>
        <translation>[3] Upload</translation>
    </message>
    <message>
        <source>[4]发布</source>
        <translation>[4] Release</translation>
    </message>
    <message>
        <source>回滚</source>
        <translation>Roll back</translation>
    </message>
    <message>
        <source>正在读取 %1 的版本记录 ...</source>
        <translation>Reading the version records of %1 ...</translation>
    </message>
    <message>
        <source>版本记录文件</source>
        <translation>Version record</translation>
    </message>
    <message>
        <source>%1 无法读取：%2
版本记录没有读取成功，不能上传或发布。</source>
        <translation>%1 cannot be read: %2
The version records were not read, so nothing can be uploaded or released.</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>该客牌版本第一次升级,请先联系软件开发商做初始化.</source>
        <translation>This is the first upgrade of this brand; ask the software maker to set it up first.</translation>
    </message>
    <message>
        <source>%1 中的版本号“%2”不是数字。
版本号是数字，可带小数部分，例如 1.24。上传新版本时会先询问是否取代它。</source>
        <translation>The version &quot;%2&quot; in %1 is not a number.
A version is a number, optionally with a fractional part, such as 1.24. Uploading a new version asks first whether to replace it.</translation>
    </message>
    <message>
        <source>请选择补丁文件路径...</source>
        <translation>Choose the upgrade folder...</translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The path does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级包</source>
        <translation>Package</translation>
    </message>
    <message>
        <source>新的版本号“%1”不是数字。</source>
        <translation>The new version &quot;%1&quot; is not a number.</translation>
    </message>
    <message>
        <source>临时文件夹不可用：%1。</source>
        <translation>The temporary folder cannot be used: %1.</translation>
    </message>
    <message>
        <source>正在压缩 %1 ...</source>
        <translation>Compressing %1 ...</translation>
    </message>
    <message>
        <source>升级包压缩成功.</source>
        <translation>The package was made.</translation>
    </message>
    <message>
        <source>检查版本号</source>
        <translation>Check the version</translation>
    </message>
    <message>
        <source>压缩包</source>
        <translation>Package</translation>
    </message>
    <message>
        <source>版本日志文件</source>
        <translation>Version log</translation>
    </message>
    <message>
        <source>版本记录</source>
        <translation>Version records</translation>
    </message>
    <message>
        <source>读取失败</source>
        <translation>could not be read</translation>
    </message>
    <message>
        <source>加锁失败</source>
        <translation>could not be locked</translation>
    </message>
    <message>
        <source>发布失败</source>
        <translation>release failed</translation>
    </message>
    <message>
        <source>回滚失败</source>
        <translation>rollback failed</translation>
    </message>
    <message>
        <source>上传失败</source>
        <translation>upload failed</translation>
    </message>
    <message>
        <source>正在上传 %1 ...</source>
        <translation>Uploading %1 ...</translation>
    </message>
    <message>
        <source>客牌</source>
        <translation>Brand</translation>
    </message>
    <message>
        <source>没有可选的客牌。</source>
        <translation>There is no brand to choose.</translation>
    </message>
    <message>
        <source>版本记录没有读取成功，不能%1。现在重新读取。</source>
        <translation>The version records were not read, so %1 is not possible. They are read again now.</translation>
    </message>
    <message>
        <source>版本号没有变化，是否覆盖?</source>
        <translation>The version is unchanged. Replace its upload?</translation>
    </message>
    <message>
        <source>当前版本号“%1”不是数字，无法比较。是否仍上传版本 %2，取代它?</source>
        <translation>The current version &quot;%1&quot; is not a number and cannot be compared. Upload version %2 anyway, replacing it?</translation>
    </message>
    <message>
        <source>压缩包不存在，请重新压缩。</source>
        <translation>The package does not exist; compress the folder again.</translation>
    </message>
    <message>
        <source>压缩包 %1 不是为版本 %2 制作的（应为 %3），请重新压缩。</source>
        <translation>The package %1 was not made for version %2 (it should be %3); compress the folder again.</translation>
    </message>
    <message>
        <source>压缩包 %1 比升级文件夹中最新的文件 %2 旧，可能没有包含最新的修改。是否仍要上传?</source>
        <translation>The package %1 is older than the newest file %2 of the upgrade folder and may lack the latest changes. Upload it anyway?</translation>
    </message>
    <message>
        <source>%1 %2：%3</source>
        <translation>%1 %2: %3</translation>
    </message>
    <message>
        <source>%1 %2
页面将重新读取存储中的版本记录，请检查后再试。</source>
        <translation>%1 %2
The page reads the version records from storage again; check them and try again.</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>上传</source>
        <translation>upload</translation>
    </message>
    <message>
        <source>上传成功</source>
        <translation>Uploaded</translation>
    </message>
    <message>
        <source>升级文件上传成功，当前为测试模式，用户不可访问；
请在软件调试模式测试在线升级功能.
测试完成后，点击发布按钮，用户才可以升级.</source>
        <translation>The upgrade was uploaded in test mode; users cannot reach it yet.
Try the online upgrade in the application&apos;s debug mode.
Once tested, press Release so that users can upgrade.</translation>
    </message>
    <message>
        <source>发布</source>
        <translation>Release</translation>
    </message>
    <message>
        <source>版本</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>目前没有已发布的版本。</source>
        <translation>No version is released yet.</translation>
    </message>
    <message>
        <source>它将取代当前发布的版本 %1。</source>
        <translation>It replaces the released version %1.</translation>
    </message>
    <message>
        <source>把客牌 %1 的测试版本 %2 发布给所有用户?
%3</source>
        <translation>Release the test version %2 of the brand %1 to all users?
%3</translation>
    </message>
    <message>
        <source>正在发布 %1 ...</source>
        <translation>Releasing %1 ...</translation>
    </message>
    <message>
        <source>发布完成</source>
        <translation>Released</translation>
    </message>
    <message>
        <source>设置发布模式成功，客户可以升级.</source>
        <translation>The version is released; customers can upgrade.</translation>
    </message>
    <message>
        <source>客牌 %1 没有可回滚的版本：回滚只能换回上一次发布所取代的版本，且只能回滚一次。</source>
        <translation>The brand %1 has no version to roll back to: a rollback puts back only the version that the last release replaced, and only once.</translation>
    </message>
    <message>
        <source>回滚完成</source>
        <translation>Rolled back</translation>
    </message>
    <message>
        <source>以新的版本号重新发布上一次发布所取代的版本</source>
        <translation>Publishes the version that the last release replaced again, under a new version number</translation>
    </message>
    <message>
        <source>版本记录没有读取成功。</source>
        <translation>The version record was not read.</translation>
    </message>
    <message>
        <source>还没有版本记录（第一次升级）。</source>
        <translation>No version record yet (first upgrade).</translation>
    </message>
    <message>
        <source>没有已发布的版本</source>
        <translation>No released version</translation>
    </message>
    <message>
        <source>已发布：%1</source>
        <translation>Released: %1</translation>
    </message>
    <message>
        <source>已发布：%1（恢复版本 %2 的升级包）</source>
        <translation>Released: %1 (the package of %2 restored)</translation>
    </message>
    <message>
        <source>没有测试版本</source>
        <translation>no test version</translation>
    </message>
    <message>
        <source>测试中：%1（不高于已发布的版本，须以更高的版本号重新上传才能发布）</source>
        <translation>under test: %1 (not above the released version; upload it again under a higher number to release it)</translation>
    </message>
    <message>
        <source>测试中：%1</source>
        <translation>under test: %1</translation>
    </message>
    <message>
        <source>回滚：没有可恢复的版本</source>
        <translation>roll back: nothing to restore</translation>
    </message>
    <message>
        <source>回滚将以新版本 %1 重新发布版本 %2</source>
        <translation>roll back would publish %2 again as the new version %1</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
    <message>
        <source>正在从下载地址读取 %1 ...</source>
        <translation>Reading %1 from its download address ...</translation>
    </message>
    <message>
        <source>正在传送 %1 ...</source>
        <translation>Transferring %1 ...</translation>
    </message>
    <message>
        <source>版本 %1 已经发布过，已发布的升级包不能覆盖。
请以新的版本号 %2 上传。</source>
        <translation>Version %1 was released; a released package is never replaced.
Upload it under the new version number %2.</translation>
    </message>
    <message>
        <source>新的版本号须大于这个客牌用过的所有版本号（最高为 %1），版本号不能重复使用。
请以版本号 %2 上传。</source>
        <translation>The new version must be above every version number this brand has used (the highest is %1); a number is never used twice.
Upload it as version %2.</translation>
    </message>
    <message>
        <source>升级日志</source>
        <translation>Release notes</translation>
    </message>
    <message>
        <source>升级日志第 %1 行“%2”会被当作版本标题读取，请改写这一行（例如在前面加上文字）。</source>
        <translation>Line %1 of the release notes, &quot;%2&quot;, would be read as the header of a version. Reword it (for example, put some words before it).</translation>
    </message>
    <message>
        <source>撤回客牌 %1 的发布版本 %2，把版本 %3 的升级包以新版本 %4 重新发布?
用户将从 %2 升级到 %4，得到与 %3 相同的文件。</source>
        <translation>Withdraw version %2 of %1 and publish the package of version %3 again as the new version %4?
Users will upgrade from %2 to %4 and get the same files as %3.</translation>
    </message>
    <message>
        <source>
测试版本 %1 保持测试状态，但它低于 %2，须以更高的版本号重新上传才能发布。</source>
        <translation>
Test version %1 stays under test, but it is below %2: upload it again under a higher number to release it.</translation>
    </message>
    <message>
        <source>正在以版本 %1 重新发布版本 %2 ...</source>
        <translation>Publishing version %2 again as %1 ...</translation>
    </message>
    <message>
        <source>客牌 %1 的发布版本现在是 %2，它的升级包与版本 %3 相同；版本 %4 已撤回。</source>
        <translation>The released version of %1 is now %2, with the same package as version %3; version %4 is withdrawn.</translation>
    </message>
    <message>
        <source>UpdateLog.txt中测试版本号与当前版本号不一致。</source>
        <translation>The test version in UpdateLog.txt is not the current version.</translation>
    </message>
    <message>
        <source>升级包压缩失败。
%1：%2</source>
        <translation>The package could not be made.
%1: %2</translation>
    </message>
</context>
<context>
    <name>KVersionRecord</name>
    <message>
        <source>cannot write a work copy: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not an INI file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>holds no version (not a version record)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1=%2 reads as a list of values (a comma outside quotes), not as one value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1=%2 is not a text value</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KXlsReader</name>
    <message>
        <source>%1 is not a readable Excel 97-2003 workbook (FreeXL error %2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds no worksheet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has no sheet %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: sheet %2 cannot be read (FreeXL error %3).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KXlsxReader</name>
    <message>
        <source>its parts unpack to more than %1 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its part %1 unpacks to more than %2 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is too large to read: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not an Excel workbook: it is a damaged zip archive.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is a zip archive but not an Excel workbook.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the workbook names a sheet that it does not contain.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is damaged: %2 cannot be read (%3, line %4).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is damaged: %2 cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds no worksheet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has no sheet %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its shared strings take more than %1 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is damaged: its sheet %2 is missing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading %1 was cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the texts of its sheet take more than %1 MB</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KXlsxWriter</name>
    <message>
        <source>Cannot write %1 (error %2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot create %1 (error %2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write %1: it was not opened.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>更改客牌</source>
        <translation>Brand</translation>
    </message>
    <message>
        <source>SplashScreen &amp; 升级维护</source>
        <translation>Splash screens &amp; upgrades</translation>
    </message>
    <message>
        <source>Splash Screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No unlock password is configured in %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>KvUpgrade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>临时文件夹不可用：%1。
KvUpgrade 在临时文件夹中制作升级包、保存工作文件，请把 TMPDIR 设为一个存在且可写的文件夹后再启动。</source>
        <translation>The temporary folder cannot be used: %1.
KvUpgrade makes its packages and keeps its work files in the temporary folder; set TMPDIR to a folder that exists and can be written, then start it again.</translation>
    </message>
    <message>
        <source>Brands</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
