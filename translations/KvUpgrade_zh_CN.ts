<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>KBrandOverview</name>
    <message>
        <source>not read: stopped</source>
        <translation>未读取：已停止</translation>
    </message>
    <message>
        <source>the record gives no package address</source>
        <translation>记录中没有升级包地址</translation>
    </message>
    <message>
        <source>%1 is not stored</source>
        <translation>%1 不在存储中</translation>
    </message>
    <message>
        <source>the record holds no SHA-256 and size of %1</source>
        <translation>记录中没有 %1 的 SHA-256 和大小</translation>
    </message>
    <message>
        <source>%1 holds %2 bytes, the record gives %3</source>
        <translation>%1 为 %2 字节，记录为 %3 字节</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>%1 was downloaded, but the copy cannot be read</source>
        <translation>%1 已下载，但无法读取副本</translation>
    </message>
    <message>
        <source>%1 has the SHA-256 %2, the record gives %3</source>
        <translation>%1 的 SHA-256 为 %2，记录为 %3</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
</context>
<context>
    <name>KBrandsWidget</name>
    <message>
        <source>刷新</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>客牌</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>状态</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发布版本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试版本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上一版本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发布时间</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级包校验</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>启动图</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>清理旧升级包...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>读取失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已发布</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无版本记录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>一致</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>记录无校验值</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级包缺失</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>与记录不一致</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>……另有 %1 项</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在读取 %1 个客牌……</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法读取存储：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 个客牌，其中 %2 个有问题（见红色项，鼠标停留可看原因）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 个客牌</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>清理旧升级包</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请先在表中选择一个客牌。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法列出客牌 %1 的升级包：
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>客牌 %1 没有可清理的升级包：每个升级包都仍被引用。

%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1（%2 字节）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1（开始于 %2）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>客牌 %1 中以下 %2 个升级包（共 %3 字节）已没有任何记录引用，将被删除：
%4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>（无）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

以下超过一天未完成的上传将被中止：
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

保留（仍被引用）：
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

是否删除？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已删除 %1 个升级包，中止 %2 个未完成的上传。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
以下升级包在列出后又被引用或重新上传，已保留：
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>清理中断：%1

%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保留最新版本数：</source>
        <translation type="unfinished"></translation>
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
    <name>KFileKind</name>
    <message>
        <source>is a folder, not a file</source>
        <translation>是文件夹，不是文件</translation>
    </message>
    <message>
        <source>is a link to %1, which does not exist</source>
        <translation>是指向 %1 的链接，而 %1 不存在</translation>
    </message>
    <message>
        <source>does not exist</source>
        <translation>不存在</translation>
    </message>
    <message>
        <source>is a named pipe (FIFO), not a file</source>
        <translation>是命名管道（FIFO），不是文件</translation>
    </message>
    <message>
        <source>is a device, not a file</source>
        <translation>是设备，不是文件</translation>
    </message>
    <message>
        <source>is a socket, not a file</source>
        <translation>是套接字，不是文件</translation>
    </message>
    <message>
        <source>is not a regular file</source>
        <translation>不是普通文件</translation>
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
    <name>KOssBackend</name>
    <message>
        <source>No S3 credentials: AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not set and the credentials file %1 cannot be read</source>
        <translation>没有 S3 凭据：未设置 AWS_ACCESS_KEY_ID 和 AWS_SECRET_ACCESS_KEY，也无法读取凭据文件 %1</translation>
    </message>
    <message>
        <source>The profile &quot;%1&quot; of %2 lacks aws_access_key_id or aws_secret_access_key</source>
        <translation>%2 的配置“%1”缺少 aws_access_key_id 或 aws_secret_access_key</translation>
    </message>
    <message>
        <source>The credentials file %1 has no profile &quot;%2&quot;</source>
        <translation>凭据文件 %1 中没有配置“%2”</translation>
    </message>
    <message>
        <source>it is not a folder</source>
        <translation>它不是文件夹</translation>
    </message>
    <message>
        <source>it cannot be read</source>
        <translation>无法读取它</translation>
    </message>
    <message>
        <source>The folder name &quot;%1&quot; is not allowed</source>
        <translation>不允许使用文件夹名“%1”</translation>
    </message>
    <message>
        <source>Cannot list the folder %1: %2</source>
        <translation>无法列出文件夹 %1：%2</translation>
    </message>
    <message>
        <source>The object name &quot;%1&quot; is not allowed</source>
        <translation>不允许使用对象名“%1”</translation>
    </message>
    <message>
        <source>The object %1 does not exist</source>
        <translation>对象 %1 不存在</translation>
    </message>
    <message>
        <source>Cannot read the object %1: %2</source>
        <translation>无法读取对象 %1：%2</translation>
    </message>
    <message>
        <source>Cannot read the object %1: its size and time are not known</source>
        <translation>无法读取对象 %1：不知道它的大小和时间</translation>
    </message>
    <message>
        <source>The object %1 is %2 bytes, more than the %3 bytes that are read at most</source>
        <translation>对象 %1 有 %2 字节，超过了最多读取的 %3 字节</translation>
    </message>
    <message>
        <source>Reading the object %1 failed: %2</source>
        <translation>读取对象 %1 失败：%2</translation>
    </message>
    <message>
        <source>The file %1 does not exist</source>
        <translation>文件 %1 不存在</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>Cannot create the folder of %1</source>
        <translation>无法创建 %1 所在的文件夹</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>Reading the content of %1 failed: %2</source>
        <translation>读取 %1 的内容失败：%2</translation>
    </message>
    <message>
        <source>Writing %1 failed: %2</source>
        <translation>写入 %1 失败：%2</translation>
    </message>
    <message>
        <source>The transfer of %1 was cancelled</source>
        <translation>%1 的传输已取消</translation>
    </message>
    <message>
        <source>The object %1 exists already</source>
        <translation>对象 %1 已存在</translation>
    </message>
    <message>
        <source>Cannot store %1: %2</source>
        <translation>无法保存 %1：%2</translation>
    </message>
    <message>
        <source>The object %1 was deleted by another program</source>
        <translation>对象 %1 已被另一个程序删除</translation>
    </message>
    <message>
        <source>The object %1 was changed by another program</source>
        <translation>对象 %1 已被另一个程序更改</translation>
    </message>
    <message>
        <source>Cannot create the folder %1</source>
        <translation>无法创建文件夹 %1</translation>
    </message>
    <message>
        <source>Cannot create the lock file %1 in the folder %2</source>
        <translation>无法在文件夹 %2 中创建锁文件 %1</translation>
    </message>
    <message>
        <source>Reading %1 failed: %2</source>
        <translation>读取 %1 失败：%2</translation>
    </message>
    <message>
        <source>Cannot rename %1 to %2</source>
        <translation>无法把 %1 重命名为 %2</translation>
    </message>
    <message>
        <source>Cannot delete %1: %2</source>
        <translation>无法删除 %1：%2</translation>
    </message>
    <message>
        <source>The storage backend &quot;%1&quot; is not known</source>
        <translation>未知的存储后端“%1”</translation>
    </message>
    <message>
        <source>The object name &quot;&quot; is not allowed</source>
        <translation>不允许使用空的对象名</translation>
    </message>
    <message>
        <source>The object name &quot;%1&quot; cannot be stored: it has a &quot;%2&quot; folder</source>
        <translation>无法保存对象名“%1”：它含有“%2”文件夹</translation>
    </message>
    <message>
        <source>%1 was cancelled</source>
        <translation>%1 已取消</translation>
    </message>
    <message>
        <source>another client stored %1 first</source>
        <translation>另一个客户端先保存了 %1</translation>
    </message>
    <message>
        <source>another client changed %1 since it was read</source>
        <translation>读取后另一个客户端更改了 %1</translation>
    </message>
    <message>
        <source>Looking up %1</source>
        <translation>查找 %1</translation>
    </message>
    <message>
        <source>The object %1 is %2, more than the %3 bytes that are read at most</source>
        <translation>对象 %1 大小为 %2，超过了最多读取的 %3 字节</translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation>读取 %1</translation>
    </message>
    <message>
        <source>Writing %1</source>
        <translation>写入 %1</translation>
    </message>
    <message>
        <source>Listing the folder %1</source>
        <translation>列出文件夹 %1</translation>
    </message>
    <message>
        <source>%1 failed: the answer is not a listing</source>
        <translation>%1 失败：应答不是列表</translation>
    </message>
    <message>
        <source>%1 failed: the listing cannot be read (%2)</source>
        <translation>%1 失败：无法读取列表（%2）</translation>
    </message>
    <message>
        <source>%1 failed: the listing stopped without a way to continue</source>
        <translation>%1 失败：列表中断，无法继续</translation>
    </message>
    <message>
        <source>Downloading %1 to %2</source>
        <translation>把 %1 下载到 %2</translation>
    </message>
    <message>
        <source>Uploading %1 to %2</source>
        <translation>把 %1 上传到 %2</translation>
    </message>
    <message>
        <source>%1 failed: the file cannot be read</source>
        <translation>%1 失败：无法读取文件</translation>
    </message>
    <message>
        <source>%1 failed: the service gave no upload id</source>
        <translation>%1 失败：服务没有给出上传编号</translation>
    </message>
    <message>
        <source>the file cannot be read</source>
        <translation>无法读取文件</translation>
    </message>
    <message>
        <source>%1 failed: the service did not confirm part %2</source>
        <translation>%1 失败：服务没有确认第 %2 部分</translation>
    </message>
    <message>
        <source>Renaming %1 to %2</source>
        <translation>把 %1 重命名为 %2</translation>
    </message>
    <message>
        <source>%1: the copy %2 was made, but deleting %3 failed: %4</source>
        <translation>%1：已生成副本 %2，但删除 %3 失败：%4</translation>
    </message>
    <message>
        <source>Deleting %1</source>
        <translation>删除 %1</translation>
    </message>
    <message>
        <source> Check the date, time and time zone of this computer.</source>
        <translation> 请检查这台电脑的日期、时间和时区。</translation>
    </message>
    <message>
        <source>the object is larger than %1 bytes</source>
        <translation>对象大于 %1 字节</translation>
    </message>
    <message>
        <source>%1 did not answer within %2 seconds</source>
        <translation>%1 在 %2 秒内没有应答</translation>
    </message>
    <message>
        <source>%1 failed: the service refused to replace %2 on the condition that it still holds what was read, although it does (ETag %3, sent quoted and bare): %4</source>
        <translation>%1 失败：存储服务拒绝了以“仍是读取时的内容”为条件替换 %2，而它确实未变（ETag %3，带引号和不带引号都已发送）：%4</translation>
    </message>
    <message>
        <source>The storage service %1 (bucket %2) does not guarantee what keeps two publishers from overwriting each other&apos;s records: %3. To publish there all the same, at that risk, set acceptUnguardedWrites=true in the group [storage] of the settings</source>
        <translation>存储服务 %1（存储桶 %2）不保证防止两个发布者互相覆盖记录所需的条件：%3。如仍要在此发布并承担该风险，请在设置的 [storage] 组中设置 acceptUnguardedWrites=true</translation>
    </message>
    <message>
        <source>Trying the conditional writes of %1 on %2</source>
        <translation>在 %2 上试验 %1 的条件写入</translation>
    </message>
    <message>
        <source>Uploading %1 to %2 failed: it is larger than the %3 bytes of one write, and the storage service %4 ignores the condition of a multipart upload&apos;s completion. To upload it there all the same, at that risk, set acceptUnguardedWrites=true in the group [storage] of the settings</source>
        <translation>把 %1 上传到 %2 失败：它大于一次写入所能存储的 %3 字节，而存储服务 %4 在完成分段上传时忽略条件。如仍要上传并承担该风险，请在设置的 [storage] 组中设置 acceptUnguardedWrites=true</translation>
    </message>
    <message>
        <source>no file is there</source>
        <translation>那里没有文件</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>the content could not be hashed</source>
        <translation>无法计算内容的校验值</translation>
    </message>
    <message>
        <source>it is not a valid address</source>
        <translation>这不是有效的地址</translation>
    </message>
    <message>
        <source>it is neither an http(s) nor a file address</source>
        <translation>这既不是 http(s) 地址也不是文件地址</translation>
    </message>
    <message>
        <source>Another step of this program is changing the folder %1. Try again in a moment.</source>
        <translation>本程序的另一个步骤正在修改文件夹 %1。请稍后再试。</translation>
    </message>
    <message>
        <source>The lock file %1 that this program left in the folder %2 cannot be removed. Check that the folder is writable and try again.</source>
        <translation>本程序留在文件夹 %2 中的锁文件 %1 无法删除。请检查该文件夹是否可写，然后再试。</translation>
    </message>
    <message>
        <source>Copying %1 to %2</source>
        <translation>把 %1 复制到 %2</translation>
    </message>
    <message>
        <source>%1 failed: %2 does not exist</source>
        <translation>%1失败：%2 不存在</translation>
    </message>
    <message>
        <source>%1 failed: another client changed %2 since it was read</source>
        <translation>%1失败：读取之后另一个客户端修改了 %2</translation>
    </message>
    <message>
        <source>%1 failed: %2</source>
        <translation>%1失败：%2</translation>
    </message>
    <message>
        <source>%1 is held by another program: %2</source>
        <translation>%1 被另一个程序占用：%2</translation>
    </message>
    <message>
        <source>%1 is held since %2 by %3</source>
        <translation>%1 自 %2 起被 %3 占用</translation>
    </message>
    <message>
        <source>Another program is changing the folder %1 (%2, process %3 on %4). Try again in a moment.</source>
        <translation>另一个程序正在更改文件夹 %1（%2，%4 上的进程 %3）。请稍后再试。</translation>
    </message>
    <message>
        <source>The folder %1 is locked by its lock file %2, which names no holder (a program is creating it, or ended while it did). It is taken over once it has not changed for %3 seconds; try again then.</source>
        <translation>文件夹 %1 被其锁文件 %2 锁定，该文件未写明持有者（某个程序正在创建它，或在创建时已结束）。它在 %3 秒未变化后会被接管，届时请再试。</translation>
    </message>
    <message>
        <source>%1 is held since %2 by a lock that names no holder; it is taken over once it has not changed for %3 seconds, try again then</source>
        <translation>%1 自 %2 起被一个未写明持有者的锁占用；它在 %3 秒未变化后会被接管，届时请再试</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an unfinished upload</source>
        <translation>“%1”不是未完成的上传</translation>
    </message>
    <message>
        <source>This storage cannot list the objects under %1</source>
        <translation>此存储无法列出 %1 下的对象</translation>
    </message>
    <message>
        <source>This storage cannot list the unfinished uploads under %1</source>
        <translation>此存储无法列出 %1 下未完成的上传</translation>
    </message>
    <message>
        <source>This storage cannot abort the upload of %1</source>
        <translation>此存储无法中止 %1 的上传</translation>
    </message>
    <message>
        <source>Listing the objects under %1</source>
        <translation>列出 %1 下的对象</translation>
    </message>
    <message>
        <source>Listing the unfinished uploads under %1</source>
        <translation>列出 %1 下未完成的上传</translation>
    </message>
    <message>
        <source>Aborting the upload %1 of %2</source>
        <translation>中止 %2 的上传 %1</translation>
    </message>
    <message>
        <source>Hashing the content of %1 failed</source>
        <translation>计算 %1 内容的散列值失败</translation>
    </message>
    <message>
        <source>Reading back %1 failed: %2</source>
        <translation>回读 %1 失败：%2</translation>
    </message>
</context>
<context>
    <name>KPackageBuilder</name>
    <message>
        <source>is a link loop</source>
        <translation>是循环链接</translation>
    </message>
    <message>
        <source>is a link to %1, which does not exist</source>
        <translation>是指向 %1 的链接，而 %1 不存在</translation>
    </message>
    <message>
        <source>the name cannot be stored as it is (not valid in the file names&apos; encoding)</source>
        <translation>名称无法按原样保存（不符合文件名的编码）</translation>
    </message>
    <message>
        <source>is a link that leads outside the folder, to %1</source>
        <translation>是指向文件夹之外 %1 的链接</translation>
    </message>
    <message>
        <source>is a link loop: it leads back to %1</source>
        <translation>是循环链接：它又指回 %1</translation>
    </message>
    <message>
        <source>the folder cannot be read</source>
        <translation>无法读取文件夹</translation>
    </message>
    <message>
        <source>is neither a file nor a folder</source>
        <translation>既不是文件也不是文件夹</translation>
    </message>
    <message>
        <source>the file cannot be read</source>
        <translation>无法读取文件</translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation>无法读取：%1</translation>
    </message>
    <message>
        <source>reading failed: %1</source>
        <translation>读取失败：%1</translation>
    </message>
    <message>
        <source>compressing was cancelled</source>
        <translation>压缩已取消</translation>
    </message>
    <message>
        <source>cannot be compressed (out of memory?)</source>
        <translation>无法压缩（内存不足？）</translation>
    </message>
    <message>
        <source>cannot be created: %1</source>
        <translation>无法创建：%1</translation>
    </message>
    <message>
        <source>writing failed: %1</source>
        <translation>写入失败：%1</translation>
    </message>
    <message>
        <source>the folder does not exist</source>
        <translation>文件夹不存在</translation>
    </message>
    <message>
        <source>the folder for the package does not exist</source>
        <translation>存放升级包的文件夹不存在</translation>
    </message>
    <message>
        <source>these entries cannot go into a package:
%1</source>
        <translation>这些项目不能放入升级包：
%1</translation>
    </message>
    <message>
        <source>the folder holds no files</source>
        <translation>文件夹中没有文件</translation>
    </message>
    <message>
        <source>the package made before cannot be replaced</source>
        <translation>无法替换之前制作的升级包</translation>
    </message>
    <message>
        <source>cannot be renamed from %1</source>
        <translation>无法从 %1 重命名</translation>
    </message>
    <message>
        <source>grew past 4 GiB while it was being packed</source>
        <translation>在打包过程中超过了 4 GiB</translation>
    </message>
</context>
<context>
    <name>KPackageCheck</name>
    <message>
        <source>has further bytes after the end of the zip</source>
        <translation>在 zip 结尾之后还有多余的字节</translation>
    </message>
    <message>
        <source>is empty, not a zip package</source>
        <translation>是空文件，不是 zip 升级包</translation>
    </message>
    <message>
        <source>is cut short: it ends inside the entry %1</source>
        <translation>不完整：文件在条目 %1 中间结束</translation>
    </message>
    <message>
        <source>is cut short: it ends inside the header of an entry</source>
        <translation>不完整：文件在某个条目的头部中间结束</translation>
    </message>
    <message>
        <source>is not a zip package (%1 bytes)</source>
        <translation>不是 zip 升级包（%1 字节）</translation>
    </message>
    <message>
        <source>is cut short: it ends before the end of its central directory</source>
        <translation>不完整：文件在中央目录结束之前就结束了</translation>
    </message>
    <message>
        <source>has a damaged zip64 end record</source>
        <translation>zip64 结尾记录已损坏</translation>
    </message>
    <message>
        <source>is not a zip package: it does not begin with a zip entry</source>
        <translation>不是 zip 升级包：开头不是 zip 条目</translation>
    </message>
    <message>
        <source>is damaged: the bytes at offset %1 are no part of a zip</source>
        <translation>已损坏：偏移 %1 处的字节不属于 zip</translation>
    </message>
    <message>
        <source>the entry %1 has a damaged extra field</source>
        <translation>条目 %1 的扩展字段已损坏</translation>
    </message>
    <message>
        <source>the entry %1 is encrypted</source>
        <translation>条目 %1 已加密</translation>
    </message>
    <message>
        <source>the entry %1 uses compression method %2; a package holds stored or deflated entries only</source>
        <translation>条目 %1 使用压缩方法 %2；升级包只能包含存储（不压缩）或 deflate 压缩的条目</translation>
    </message>
    <message>
        <source>the entry %1 is stored without its size</source>
        <translation>条目 %1 以存储方式保存，却没有记录大小</translation>
    </message>
    <message>
        <source>cannot be checked: out of memory</source>
        <translation>无法检查：内存不足</translation>
    </message>
    <message>
        <source>the entry %1 holds more than the %2 bytes its header gives</source>
        <translation>条目 %1 的内容超过其头部记录的 %2 字节</translation>
    </message>
    <message>
        <source>the entry %1 is damaged: its compressed data cannot be read</source>
        <translation>条目 %1 已损坏：无法读取其压缩数据</translation>
    </message>
    <message>
        <source>the entry %1 is damaged: its compressed data ends before its recorded size</source>
        <translation>条目 %1 已损坏：其压缩数据在记录的大小之前就结束了</translation>
    </message>
    <message>
        <source>the entry %1 is damaged: its compressed data does not end at its recorded size</source>
        <translation>条目 %1 已损坏：其压缩数据没有在记录的大小处结束</translation>
    </message>
    <message>
        <source>the local header and the data descriptor of the entry %1 disagree</source>
        <translation>条目 %1 的本地头部与数据描述符不一致</translation>
    </message>
    <message>
        <source>the entry %1 is damaged: it holds %2 compressed bytes, its header gives %3</source>
        <translation>条目 %1 已损坏：它有 %2 个压缩字节，头部记录为 %3</translation>
    </message>
    <message>
        <source>the entry %1 is damaged: it unpacks to %2 bytes, its header gives %3</source>
        <translation>条目 %1 已损坏：解压后为 %2 字节，头部记录为 %3</translation>
    </message>
    <message>
        <source>the entry %1 is damaged: its CRC-32 is %2, its header gives %3</source>
        <translation>条目 %1 已损坏：其 CRC-32 为 %2，头部记录为 %3</translation>
    </message>
    <message>
        <source>the central directory&apos;s entry %1 has a damaged extra field</source>
        <translation>中央目录中条目 %1 的扩展字段已损坏</translation>
    </message>
    <message>
        <source>the central directory lists the entry %1 at offset %2, where no entry begins</source>
        <translation>中央目录把条目 %1 列在偏移 %2 处，但那里没有条目开始</translation>
    </message>
    <message>
        <source>the central directory lists the entry %1 twice</source>
        <translation>中央目录把条目 %1 列了两次</translation>
    </message>
    <message>
        <source>name %1 against %2</source>
        <translation>名称 %1 与 %2</translation>
    </message>
    <message>
        <source>compression method</source>
        <translation>压缩方法</translation>
    </message>
    <message>
        <source>flags</source>
        <translation>标志</translation>
    </message>
    <message>
        <source>CRC-32</source>
        <translation>CRC-32</translation>
    </message>
    <message>
        <source>size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>the central directory and the local header of the entry %1 disagree (%2)</source>
        <translation>条目 %1 的中央目录与本地头部不一致（%2）</translation>
    </message>
    <message>
        <source>is an empty zip: it holds no entries</source>
        <translation>是空的 zip：不含任何条目</translation>
    </message>
    <message>
        <source>is one part of a zip split over several files</source>
        <translation>是分卷 zip 的一部分</translation>
    </message>
    <message>
        <source>holds the entry %1, which its central directory does not list</source>
        <translation>包含条目 %1，但中央目录没有列出它</translation>
    </message>
    <message>
        <source>is damaged: its end record does not describe its central directory</source>
        <translation>已损坏：结尾记录与中央目录不符</translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation>无法读取：%1</translation>
    </message>
    <message>
        <source>is a symbolic link to %1, outside the package&apos;s folder; give the package file itself</source>
        <translation>是指向升级包所在文件夹之外的 %1 的符号链接；请直接给出升级包文件</translation>
    </message>
    <message>
        <source>the entry %1 would land outside the folder the package is unpacked into: its name is an absolute path</source>
        <translation>条目 %1 会被解压到升级包解压文件夹之外：它的名称是绝对路径</translation>
    </message>
    <message>
        <source>the entry %1 would land outside the folder the package is unpacked into: its name goes up with &quot;..&quot;</source>
        <translation>条目 %1 会被解压到升级包解压文件夹之外：它的名称用 &quot;..&quot; 跳到上一级</translation>
    </message>
</context>
<context>
    <name>KPackagePruner</name>
    <message>
        <source>the record&apos;s released package</source>
        <translation>记录中的发布升级包</translation>
    </message>
    <message>
        <source>the record&apos;s packageUrl</source>
        <translation>记录中的 packageUrl</translation>
    </message>
    <message>
        <source>the record&apos;s test package</source>
        <translation>记录中的测试升级包</translation>
    </message>
    <message>
        <source>the record&apos;s previous package (rollback)</source>
        <translation>记录中的上一版本升级包（回滚）</translation>
    </message>
    <message>
        <source>the pending test version %1</source>
        <translation>待发布的测试版本 %1</translation>
    </message>
    <message>
        <source>the released version %1</source>
        <translation>发布版本 %1</translation>
    </message>
    <message>
        <source>the previous version %1 (rollback)</source>
        <translation>上一版本 %1（回滚）</translation>
    </message>
    <message>
        <source>the restored version %1</source>
        <translation>恢复的版本 %1</translation>
    </message>
    <message>
        <source>one of the newest %1 versions (%2)</source>
        <translation>最新的 %1 个版本之一（%2）</translation>
    </message>
    <message>
        <source>another program is publishing for this brand (%1)</source>
        <translation>另一个程序正在为此客牌发布（%1）</translation>
    </message>
    <message>
        <source>%1: now named by %2</source>
        <translation>%1：现已被 %2 引用</translation>
    </message>
    <message>
        <source>%1: stored anew since it was listed</source>
        <translation>%1：列出后又被重新存储</translation>
    </message>
    <message>
        <source>the statement of version %1 (%2)</source>
        <translation>版本 %1 的发布声明（%2）</translation>
    </message>
</context>
<context>
    <name>KReleasePublisher</name>
    <message>
        <source>(none)</source>
        <translation>（无）</translation>
    </message>
    <message>
        <source>version %1 is now %2</source>
        <translation>版本 %1 现在是 %2</translation>
    </message>
    <message>
        <source>test version %1 is gone</source>
        <translation>测试版本 %1 已不存在</translation>
    </message>
    <message>
        <source>test version %1 was uploaded</source>
        <translation>测试版本 %1 已上传</translation>
    </message>
    <message>
        <source>test version %1 is now %2</source>
        <translation>测试版本 %1 现在是 %2</translation>
    </message>
    <message>
        <source>the package address is now %1</source>
        <translation>升级包地址现在是 %1</translation>
    </message>
    <message>
        <source>the records have not been read</source>
        <translation>还没有读取版本记录</translation>
    </message>
    <message>
        <source>they changed since they were read</source>
        <translation>读取后它们发生了变化</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>is larger than %1 MB; records and logs that large are not read</source>
        <translation>大于 %1 MB；这么大的记录和日志不会读取</translation>
    </message>
    <message>
        <source>was deleted by someone else</source>
        <translation>已被其他人删除</translation>
    </message>
    <message>
        <source>was changed by someone else and %1</source>
        <translation>已被其他人更改，并且%1</translation>
    </message>
    <message>
        <source>was changed by someone else</source>
        <translation>已被其他人更改</translation>
    </message>
    <message>
        <source>was created by someone else</source>
        <translation>已被其他人创建</translation>
    </message>
    <message>
        <source>; %1 was changed too</source>
        <translation>；%1 也被更改了</translation>
    </message>
    <message>
        <source>: its last entry is now [%1]</source>
        <translation>：它最新的条目现在是 [%1]</translation>
    </message>
    <message>
        <source>another program is publishing for this brand (%1)</source>
        <translation>另一个程序正在为这个客牌发布（%1）</translation>
    </message>
    <message>
        <source>; %1 could not be put back and holds the entry of this upload (%2)</source>
        <translation>；%1 无法恢复，其中保留着这次上传的条目（%2）</translation>
    </message>
    <message>
        <source>the brand&apos;s records were not read (%1)</source>
        <translation>没有读取客牌的版本记录（%1）</translation>
    </message>
    <message>
        <source>was stored by someone else during this upload</source>
        <translation>在这次上传期间已被其他人保存</translation>
    </message>
    <message>
        <source>was stored, but the storage gave no checksum of it</source>
        <translation>已保存，但存储没有给出它的校验和</translation>
    </message>
    <message>
        <source>is not found in storage after its upload</source>
        <translation>上传后在存储中找不到</translation>
    </message>
    <message>
        <source>holds %1 bytes after its upload, but %2 were sent</source>
        <translation>上传后有 %1 字节，但发送了 %2 字节</translation>
    </message>
    <message>
        <source>version &quot;%1&quot;</source>
        <translation>版本“%1”</translation>
    </message>
    <message>
        <source>is not a version number (digits with an optional fractional part, such as 1.24)</source>
        <translation>不是版本号（版本号是数字，可带小数部分，例如 1.24）</translation>
    </message>
    <message>
        <source>holds the version &quot;%1&quot;, which is not a version number; publishing over it must be confirmed</source>
        <translation>记录的版本“%1”不是版本号；覆盖发布需要确认</translation>
    </message>
    <message>
        <source>is not the package made for %1 version %2 (%3)</source>
        <translation>不是为 %1 版本 %2 制作的升级包（%3）</translation>
    </message>
    <message>
        <source>writing UpdateLog.txt failed</source>
        <translation>写入 UpdateLog.txt 失败</translation>
    </message>
    <message>
        <source>was changed by someone else during this upload</source>
        <translation>在这次上传期间已被其他人更改</translation>
    </message>
    <message>
        <source>writing Update.txt failed</source>
        <translation>写入 Update.txt 失败</translation>
    </message>
    <message>
        <source>was changed by someone else during the rollback</source>
        <translation>在回滚期间已被其他人更改</translation>
    </message>
    <message>
        <source>was changed by someone else during the release</source>
        <translation>在发布期间已被其他人更改</translation>
    </message>
    <message>
        <source>holds no test version to release</source>
        <translation>没有可发布的测试版本</translation>
    </message>
    <message>
        <source>holds the test version %1, not %2</source>
        <translation>记录的测试版本是 %1，不是 %2</translation>
    </message>
    <message>
        <source>holds the test version &quot;%1&quot;, which is not a version number; upload a version first</source>
        <translation>记录的测试版本“%1”不是版本号；请先上传一个版本</translation>
    </message>
    <message>
        <source>the package of version %1 is no longer stored</source>
        <translation>版本 %1 的升级包已不在存储中</translation>
    </message>
    <message>
        <source>holds %1 bytes, but the package of version %2 had %3</source>
        <translation>有 %1 字节，但版本 %2 的升级包有 %3 字节</translation>
    </message>
    <message>
        <source>holds no previous version to roll back to</source>
        <translation>没有可回滚到的上一个版本</translation>
    </message>
    <message>
        <source>holds the previous version &quot;%1&quot;, which is not a version number</source>
        <translation>记录的上一个版本“%1”不是版本号</translation>
    </message>
    <message>
        <source>holds no address of the package of version %1</source>
        <translation>没有版本 %1 的升级包地址</translation>
    </message>
    <message>
        <source>the package could not be checked after the upload</source>
        <translation>上传后无法检查升级包</translation>
    </message>
    <message>
        <source>was stored and recorded, but could not be checked afterwards: %1</source>
        <translation>已存储并记录，但之后无法检查：%1</translation>
    </message>
    <message>
        <source>Update.txt was replaced after this upload wrote it</source>
        <translation>本次上传写入 Update.txt 之后它又被替换</translation>
    </message>
    <message>
        <source>was replaced by someone else after this upload wrote it</source>
        <translation>在本次上传写入之后被他人替换</translation>
    </message>
    <message>
        <source>holds other bytes than this upload stored (%1 bytes, ETag %2; this upload: %3 bytes, ETag %4)</source>
        <translation>存储的内容不是本次上传的（%1 字节，ETag %2；本次上传：%3 字节，ETag %4）</translation>
    </message>
    <message>
        <source>is no longer stored</source>
        <translation>已不在存储中</translation>
    </message>
    <message>
        <source>: someone else replaced it after this upload stored it</source>
        <translation>：在本次上传存储之后被他人替换</translation>
    </message>
    <message>
        <source>; %1 was put back</source>
        <translation>；%1 已恢复原状</translation>
    </message>
    <message>
        <source>; %1 could not be put back and names this package (%2)</source>
        <translation>；%1 无法恢复原状，仍指向此升级包（%2）</translation>
    </message>
    <message>
        <source>the stored package is not the one uploaded</source>
        <translation>存储的升级包不是上传的那一个</translation>
    </message>
    <message>
        <source>was released; a released package is never replaced. Upload the new package as version %1</source>
        <translation>已经发布过；已发布的升级包不能覆盖。请以版本 %1 上传新的升级包</translation>
    </message>
    <message>
        <source>is not above %1, the highest version number this brand has used (in its record, log or stored packages); a number is used only once. Upload it as version %2</source>
        <translation>不大于 %1，即这个客牌（在版本记录、日志或已存储的升级包中）用过的最高版本号；版本号只能使用一次。请以版本 %2 上传</translation>
    </message>
    <message>
        <source>is the pending test version; replacing its upload must be confirmed</source>
        <translation>是待发布的测试版本；覆盖它的上传须先确认</translation>
    </message>
    <message>
        <source>release notes</source>
        <translation>升级日志</translation>
    </message>
    <message>
        <source>line %1 &quot;%2&quot; would be read as the header of a version in the log; reword it</source>
        <translation>第 %1 行“%2”在日志中会被当作版本标题读取；请改写这一行</translation>
    </message>
    <message>
        <source>gives no download address of version %1</source>
        <translation>没有给出版本 %1 的下载地址</translation>
    </message>
    <message>
        <source>holds no SHA-256 and size of the package of version %1 to check it with; upload it again</source>
        <translation>没有记录版本 %1 升级包的 SHA-256 和大小，无法检查；请重新上传</translation>
    </message>
    <message>
        <source>answered &quot;%1&quot;: customers could not download version %2 from there</source>
        <translation>的回答是“%1”：客户无法从那里下载版本 %2</translation>
    </message>
    <message>
        <source>serves %1 bytes with SHA-256 %2, but the record gives %3 bytes with SHA-256 %4 for version %5</source>
        <translation>提供 %1 字节，SHA-256 为 %2，但版本记录中版本 %5 为 %3 字节，SHA-256 为 %4</translation>
    </message>
    <message>
        <source>holds the test version %1, which is not above the released version %2; a release never lowers the version. Upload the package again as version %3</source>
        <translation>中的测试版本 %1 不高于已发布的版本 %2；发布决不降低版本号。请以版本 %3 重新上传升级包</translation>
    </message>
    <message>
        <source>cannot be written to check the package: %1</source>
        <translation>无法写入，不能检查升级包：%1</translation>
    </message>
    <message>
        <source>was downloaded, but the copy cannot be read</source>
        <translation>已下载，但无法读取下载的副本</translation>
    </message>
    <message>
        <source>holds other bytes than the package of version %1 (SHA-256 %2, recorded %3)</source>
        <translation>的内容与版本 %1 的升级包不同（SHA-256 为 %2，记录为 %3）</translation>
    </message>
    <message>
        <source>no new version number above %1 can be formed</source>
        <translation>无法得出大于 %1 的新版本号</translation>
    </message>
    <message>
        <source>was stored by someone else during this rollback</source>
        <translation>在回滚期间被他人存储</translation>
    </message>
    <message>
        <source>holds %1 bytes after the copy, but %2 were copied</source>
        <translation>复制后为 %1 字节，但复制的是 %2 字节</translation>
    </message>
    <message>
        <source>the folder&apos;s lock, held for the step and removed at its end</source>
        <translation>文件夹锁，在此步骤中持有，结束时删除</translation>
    </message>
    <message>
        <source>cannot be read</source>
        <translation>无法读取</translation>
    </message>
    <message>
        <source>the package</source>
        <translation>升级包</translation>
    </message>
    <message>
        <source>the version log</source>
        <translation>版本日志</translation>
    </message>
    <message>
        <source>the version record</source>
        <translation>版本记录</translation>
    </message>
    <message>
        <source>a copy inside the storage of %1 (while it holds ETag %2)</source>
        <translation>在存储内复制 %1（须仍为 ETag %2）</translation>
    </message>
    <message>
        <source>signing keys</source>
        <translation>签名密钥</translation>
    </message>
    <message>
        <source>the statement of version %1 (%2)</source>
        <translation>版本 %1 的发布声明（%2）</translation>
    </message>
    <message>
        <source>%1 statements of this version and state are stored; no further name is free</source>
        <translation>此版本和状态已存有 %1 个声明，没有可用的新名称</translation>
    </message>
</context>
<context>
    <name>KReleaseSigning</name>
    <message>
        <source>%1 holds &quot;%2&quot;, which is not an Ed25519 public key in base64</source>
        <translation>%1 中的“%2”不是 base64 格式的 Ed25519 公钥</translation>
    </message>
    <message>
        <source>Signing key</source>
        <translation>签名密钥</translation>
    </message>
    <message>
        <source>does not exist</source>
        <translation>不存在</translation>
    </message>
    <message>
        <source>may be read by other users; make it readable by its owner only (chmod 600)</source>
        <translation>其他用户可以读取；请设为仅所有者可读（chmod 600）</translation>
    </message>
    <message>
        <source>is not a key file</source>
        <translation>不是密钥文件</translation>
    </message>
    <message>
        <source>holds no Ed25519 private key in PEM (kvupgrade keygen makes one)</source>
        <translation>不含 PEM 格式的 Ed25519 私钥（可用 kvupgrade keygen 生成）</translation>
    </message>
    <message>
        <source>%1 lists the public keys that sign the releases of %2, but no private key is configured (privateKeyFile in [signing] or %3)</source>
        <translation>%1 列出了可签署 %2 发布的公钥，但没有配置私钥（[signing] 中的 privateKeyFile 或 %3）</translation>
    </message>
    <message>
        <source>no public key is listed for %1</source>
        <translation>没有为 %1 列出公钥</translation>
    </message>
    <message>
        <source>it is not one of the public keys listed for %1</source>
        <translation>它不在为 %1 列出的公钥之中</translation>
    </message>
    <message>
        <source>the private key %1 (public key %2) may not sign: %3 (publicKeys in [signing] of the settings)</source>
        <translation>私钥 %1（公钥 %2）不可签名：%3（设置文件 [signing] 中的 publicKeys）</translation>
    </message>
    <message>
        <source>signing with %1 failed</source>
        <translation>用 %1 签名失败</translation>
    </message>
    <message>
        <source>Key pair</source>
        <translation>密钥对</translation>
    </message>
    <message>
        <source>exists already; a key is never written over</source>
        <translation>已存在；密钥从不覆盖</translation>
    </message>
    <message>
        <source>OpenSSL could not make an Ed25519 key</source>
        <translation>OpenSSL 无法生成 Ed25519 密钥</translation>
    </message>
    <message>
        <source>OpenSSL could not write the key</source>
        <translation>OpenSSL 无法写出密钥</translation>
    </message>
    <message>
        <source>cannot be written: %1</source>
        <translation>无法写入：%1</translation>
    </message>
</context>
<context>
    <name>KReleaseVerifier</name>
    <message>
        <source>Verify</source>
        <translation>校验</translation>
    </message>
    <message>
        <source>does not exist: nothing is published</source>
        <translation>不存在：尚未发布任何版本</translation>
    </message>
    <message>
        <source>released</source>
        <translation>已发布</translation>
    </message>
    <message>
        <source>test</source>
        <translation>测试</translation>
    </message>
    <message>
        <source>the package of the previous version %1</source>
        <translation>上一版本 %1 的升级包</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>%1 (and %2 more mismatches)</source>
        <translation>%1（另有 %2 处不符）</translation>
    </message>
    <message>
        <source>names no release statement of the %1 version %2 (published before statements were kept)</source>
        <translation>未指明%1版本 %2 的发布声明（发布于开始保存声明之前）</translation>
    </message>
    <message>
        <source>names no release statement of the %1 version %2, but public keys are listed for %3: clients that check signatures refuse it</source>
        <translation>未指明%1版本 %2 的发布声明，但已为 %3 列出公钥：校验签名的客户端会拒绝它</translation>
    </message>
    <message>
        <source>names the statement %1 of the %2 version %3, which is not in the brand&apos;s folder &quot;%4&quot;</source>
        <translation>指明的%2版本 %3 的声明 %1 不在品牌的“%4”文件夹中</translation>
    </message>
    <message>
        <source>is named by the record as the statement of the %1 version %2, but is not stored</source>
        <translation>版本记录指明它是%1版本 %2 的声明，但它不存在</translation>
    </message>
    <message>
        <source>the package of the %1 version %2</source>
        <translation>%1版本 %2 的升级包</translation>
    </message>
    <message>
        <source>is not signed (no public keys are listed for %1)</source>
        <translation>未签名（没有为 %1 列出公钥）</translation>
    </message>
    <message>
        <source>is not signed, but public keys are listed for %1</source>
        <translation>未签名，但已为 %1 列出公钥</translation>
    </message>
    <message>
        <source>%1; no public keys are listed for %2</source>
        <translation>%1；没有为 %2 列出公钥</translation>
    </message>
    <message>
        <source>signed by %1</source>
        <translation>由 %1 签名</translation>
    </message>
    <message>
        <source>gives %1 &quot;%2&quot;, but the record gives &quot;%3&quot;</source>
        <translation>其中%1为“%2”，但版本记录为“%3”</translation>
    </message>
    <message>
        <source>is a statement of the brand %1, not %2</source>
        <translation>是品牌 %1 的声明，而不是 %2 的</translation>
    </message>
    <message>
        <source>the version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>the state</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>the package address</source>
        <translation>升级包地址</translation>
    </message>
    <message>
        <source>the SHA-256</source>
        <translation>SHA-256</translation>
    </message>
    <message>
        <source>the size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>is named for another version or state than it gives (%1, %2)</source>
        <translation>其名称与所含的版本或状态（%1，%2）不符</translation>
    </message>
    <message>
        <source>the package of version %1 (%2)</source>
        <translation>版本 %1 的升级包（%2）</translation>
    </message>
    <message>
        <source>gives no address of %1</source>
        <translation>没有给出%1的地址</translation>
    </message>
    <message>
        <source>%1 has no recorded SHA-256 and size to check it with</source>
        <translation>%1没有记录 SHA-256 和大小，无法校验</translation>
    </message>
    <message>
        <source>%1 is no longer stored (pruned)</source>
        <translation>%1已不存在（已清理）</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>%1 holds %2 bytes with SHA-256 %3, but %4 bytes with SHA-256 %5 were published</source>
        <translation>%1为 %2 字节，SHA-256 %3，但发布的是 %4 字节，SHA-256 %5</translation>
    </message>
    <message>
        <source>%1: %2 bytes, SHA-256 %3</source>
        <translation>%1：%2 字节，SHA-256 %3</translation>
    </message>
    <message>
        <source>%1 answered &quot;%2&quot;</source>
        <translation>%1 的回答为“%2”</translation>
    </message>
    <message>
        <source>%1 is not stored</source>
        <translation>%1 不存在</translation>
    </message>
</context>
<context>
    <name>KSplashImage</name>
    <message>
        <source>%1 cannot be read as a picture: %2</source>
        <translation>无法把 %1 读取为图片：%2</translation>
    </message>
    <message>
        <source>%1 is too large (%2 x %3 pixels).</source>
        <translation>%1 太大（%2 x %3 像素）。</translation>
    </message>
</context>
<context>
    <name>KSplashScreenWidget</name>
    <message>
        <source>增加</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>%1
%2: %3</source>
        <translation>%1
%2：%3</translation>
    </message>
    <message>
        <source>Downloading the images of %1 ...</source>
        <translation>正在下载 %1 的图片 ...</translation>
    </message>
    <message>
        <source>Cannot list the images of %1.</source>
        <translation>无法列出 %1 的图片。</translation>
    </message>
    <message>
        <source>Some images could not be downloaded:
%1</source>
        <translation>有些图片无法下载：
%1</translation>
    </message>
    <message>
        <source>Open Image File</source>
        <translation>打开图片文件</translation>
    </message>
    <message>
        <source>Image files (*.jpg;*.bmp;*.png)</source>
        <translation>图片文件 (*.jpg;*.bmp;*.png)</translation>
    </message>
    <message>
        <source>It&apos;s not image format.</source>
        <translation>不是图片格式。</translation>
    </message>
    <message>
        <source>No brand is chosen.</source>
        <translation>没有选择客牌。</translation>
    </message>
    <message>
        <source>Images cannot be prepared: %1.</source>
        <translation>无法准备图片：%1。</translation>
    </message>
    <message>
        <source>Adding %1 to %2 ...</source>
        <translation>正在把 %1 添加到 %2 ...</translation>
    </message>
    <message>
        <source>Cannot write %1.</source>
        <translation>无法写入 %1。</translation>
    </message>
    <message>
        <source>Cannot upload the image.</source>
        <translation>无法上传图片。</translation>
    </message>
    <message>
        <source>Cannot upload the count of images.</source>
        <translation>无法上传图片数量。</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Do you want to remove it?</source>
        <translation>确定要删除它吗？</translation>
    </message>
    <message>
        <source>Deleting %1 ...</source>
        <translation>正在删除 %1 ...</translation>
    </message>
    <message>
        <source>Cannot delete %1.</source>
        <translation>无法删除 %1。</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Deleted successfully.</source>
        <translation>删除成功。</translation>
    </message>
    <message>
        <source>Renumbering the images of %1 ...</source>
        <translation>正在为 %1 的图片重新编号 ...</translation>
    </message>
    <message>
        <source>%1 was deleted, but the gap in the numbering could not be closed.</source>
        <translation>%1 已删除，但编号中的空缺无法补上。</translation>
    </message>
    <message>
        <source>%1 was deleted, but the count of images could not be uploaded.</source>
        <translation>%1 已删除，但图片数量无法上传。</translation>
    </message>
</context>
<context>
    <name>KSplashStore</name>
    <message>
        <source>cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>other programs kept taking every free name</source>
        <translation>其他程序不断占用所有空闲名称</translation>
    </message>
    <message>
        <source>was copied to %1 but cannot be deleted: %2</source>
        <translation>已复制到 %1，但无法删除：%2</translation>
    </message>
    <message>
        <source>other programs kept changing the images</source>
        <translation>其他程序不断更改图片</translation>
    </message>
    <message>
        <source>other programs kept changing it</source>
        <translation>其他程序不断更改它</translation>
    </message>
    <message>
        <source>cannot be copied to %1: %2</source>
        <translation>无法复制到 %1：%2</translation>
    </message>
    <message>
        <source>is %1 MiB; a splash image may have at most %2 MiB</source>
        <translation>有 %1 MiB；启动画面图片最多 %2 MiB</translation>
    </message>
</context>
<context>
    <name>KUpgradeSettings</name>
    <message>
        <source>the temporary folder %1 does not exist</source>
        <translation>临时文件夹 %1 不存在</translation>
    </message>
    <message>
        <source>no file can be made in the temporary folder %1: %2</source>
        <translation>无法在临时文件夹 %1 中创建文件：%2</translation>
    </message>
</context>
<context>
    <name>KUpgradeWidget</name>
    <message>
        <source>升级包路径：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[1]选择路径</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级文件(压缩后)：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[2]压缩文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>当前版本号:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--&gt;版本号递增--&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级后版本号:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级日志:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[3]上传</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[4]发布</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>回滚</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在读取 %1 的版本记录 ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>版本记录文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 无法读取：%2
版本记录没有读取成功，不能上传或发布。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>提示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>该客牌版本第一次升级,请先联系软件开发商做初始化.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 中的版本号“%2”不是数字。
版本号是数字，可带小数部分，例如 1.24。上传新版本时会先询问是否取代它。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请选择补丁文件路径...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>The path does not exist.</source>
        <translation>路径不存在。</translation>
    </message>
    <message>
        <source>升级包</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>新的版本号“%1”不是数字。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>临时文件夹不可用：%1。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在压缩 %1 ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级包压缩成功.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>检查版本号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>压缩包</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>版本日志文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>版本记录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>读取失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>加锁失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发布失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>回滚失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上传失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在上传 %1 ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>客牌</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有可选的客牌。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>版本记录没有读取成功，不能%1。现在重新读取。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>版本号没有变化，是否覆盖?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>当前版本号“%1”不是数字，无法比较。是否仍上传版本 %2，取代它?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>压缩包不存在，请重新压缩。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>压缩包 %1 不是为版本 %2 制作的（应为 %3），请重新压缩。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>压缩包 %1 比升级文件夹中最新的文件 %2 旧，可能没有包含最新的修改。是否仍要上传?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2：%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2
页面将重新读取存储中的版本记录，请检查后再试。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上传</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上传成功</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级文件上传成功，当前为测试模式，用户不可访问；
请在软件调试模式测试在线升级功能.
测试完成后，点击发布按钮，用户才可以升级.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发布</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>版本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>目前没有已发布的版本。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>它将取代当前发布的版本 %1。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>把客牌 %1 的测试版本 %2 发布给所有用户?
%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在发布 %1 ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发布完成</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设置发布模式成功，客户可以升级.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>客牌 %1 没有可回滚的版本：回滚只能换回上一次发布所取代的版本，且只能回滚一次。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>回滚完成</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>以新的版本号重新发布上一次发布所取代的版本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>版本记录没有读取成功。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>还没有版本记录（第一次升级）。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有已发布的版本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已发布：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已发布：%1（恢复版本 %2 的升级包）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有测试版本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试中：%1（不高于已发布的版本，须以更高的版本号重新上传才能发布）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试中：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>回滚：没有可恢复的版本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>回滚将以新版本 %1 重新发布版本 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>；</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在从下载地址读取 %1 ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在传送 %1 ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>版本 %1 已经发布过，已发布的升级包不能覆盖。
请以新的版本号 %2 上传。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>新的版本号须大于这个客牌用过的所有版本号（最高为 %1），版本号不能重复使用。
请以版本号 %2 上传。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级日志</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级日志第 %1 行“%2”会被当作版本标题读取，请改写这一行（例如在前面加上文字）。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>撤回客牌 %1 的发布版本 %2，把版本 %3 的升级包以新版本 %4 重新发布?
用户将从 %2 升级到 %4，得到与 %3 相同的文件。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
测试版本 %1 保持测试状态，但它低于 %2，须以更高的版本号重新上传才能发布。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在以版本 %1 重新发布版本 %2 ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>客牌 %1 的发布版本现在是 %2，它的升级包与版本 %3 相同；版本 %4 已撤回。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UpdateLog.txt中测试版本号与当前版本号不一致。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>升级包压缩失败。
%1：%2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KVersionRecord</name>
    <message>
        <source>cannot write a work copy: %1</source>
        <translation>无法写入工作副本：%1</translation>
    </message>
    <message>
        <source>not an INI file</source>
        <translation>不是 INI 文件</translation>
    </message>
    <message>
        <source>holds no version (not a version record)</source>
        <translation>没有版本号（不是版本记录）</translation>
    </message>
    <message>
        <source>%1=%2 reads as a list of values (a comma outside quotes), not as one value</source>
        <translation>%1=%2 被读作多个值的列表（引号外有逗号），而不是一个值</translation>
    </message>
    <message>
        <source>%1=%2 is not a text value</source>
        <translation>%1=%2 不是文本值</translation>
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
    <name>MainWindow</name>
    <message>
        <source>更改客牌</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SplashScreen &amp; 升级维护</source>
        <translation>启动画面与升级维护</translation>
    </message>
    <message>
        <source>Splash Screen</source>
        <translation>启动画面</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>No unlock password is configured in %1.</source>
        <translation>%1 中没有配置解锁密码。</translation>
    </message>
    <message>
        <source>KvUpgrade</source>
        <translation>KvUpgrade</translation>
    </message>
    <message>
        <source>临时文件夹不可用：%1。
KvUpgrade 在临时文件夹中制作升级包、保存工作文件，请把 TMPDIR 设为一个存在且可写的文件夹后再启动。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brands</source>
        <translation>客牌一览</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
</TS>
