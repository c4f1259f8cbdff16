<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>GripManager</name>
    <message>
        <source>Specify stretch point or [Base point/Copy/Undo/eXit]:</source>
        <translation>指定拉伸点或 [基点(B)/复制(C)/放弃(U)/退出(X)]:</translation>
    </message>
    <message>
        <source>Specify base point:</source>
        <translation>指定基点:</translation>
    </message>
</context>
<context>
    <name>DrawExhbDlg</name>
    <message>
        <source>warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>the exh num must have value!</source>
        <translation>请填写展位号！</translation>
    </message>
    <message>
        <source>the exh num is repeated!</source>
        <translation>展位号不允许重复！</translation>
    </message>
    <message>
        <source>Rows and columns must be whole numbers of at least 1.</source>
        <translation>行数和列数必须是不小于1的整数。</translation>
    </message>
    <message>
        <source>At most %1 booths can be drawn at once.</source>
        <translation>一次最多绘制%1个展位。</translation>
    </message>
    <message>
        <source>Width and height must be numbers above 0 and at most %1 m.</source>
        <translation>展位宽和高必须是大于0且不超过%1米的数。</translation>
    </message>
    <message>
        <source>Spacings must be numbers of 0 or more.</source>
        <translation>间距必须是不小于0的数。</translation>
    </message>
    <message>
        <source>Offsets must be numbers.</source>
        <translation>偏移必须是数字。</translation>
    </message>
    <message>
        <source>Draw %1 booths?</source>
        <translation>确定绘制%1个展位吗？</translation>
    </message>
</context>
<context>
    <name>DrawFqDlg</name>
    <message>
        <source>The text height must be a number above 0.</source>
        <translation>字高必须是大于0的数。</translation>
    </message>
</context>
<context>
    <name>morva</name>
    <message>
        <source>opening the drawing...</source>
        <translation>正在打开图纸…</translation>
    </message>
    <message>
        <source>Open dwg file</source>
        <translation>打开DWG图纸</translation>
    </message>
    <message>
        <source>cad Files (*.dwg)</source>
        <translation>DWG图纸(*.dwg)</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>create file error!</source>
        <translation>创建图纸失败！</translation>
    </message>
    <message>
        <source>error!</source>
        <translation>错误！</translation>
    </message>
    <message>
        <source>no</source>
        <translation>否</translation>
    </message>
    <message>
        <source>open file error!</source>
        <translation>打开文件失败！</translation>
    </message>
    <message>
        <source>The drawing was repaired: save it under another name, the damaged file is kept.</source>
        <translation>图纸已修复：请以其他文件名保存，损坏的原文件将保留。</translation>
    </message>
    <message>
        <source>save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>the dwg has changed, is saved?</source>
        <translation>图纸已被修改，是否保存？</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>autosave cannot write into the support folder: save the drawing under a name of your own</source>
        <translation>自动保存无法写入 support 文件夹，图纸没有自动保存：请把图纸另存到您自己的位置</translation>
    </message>
    <message>
        <source>file changed</source>
        <translation>文件已被修改</translation>
    </message>
    <message>
        <source>%1 was changed by another program or person since this drawing was opened or saved here.</source>
        <translation>%1 在本次打开或保存之后已被其他程序或其他人修改。</translation>
    </message>
    <message>
        <source>Overwriting it discards those changes (the file as it is now is kept as .bak).</source>
        <translation>覆盖将丢弃这些修改（文件的当前内容会保留为 .bak）。</translation>
    </message>
    <message>
        <source>overwrite</source>
        <translation>覆盖</translation>
    </message>
    <message>
        <source>save as</source>
        <translation>另存为</translation>
    </message>
    <message>
        <source>%1 already exists. Replace it?</source>
        <translation>%1 已存在，是否替换？</translation>
    </message>
    <message>
        <source>The changes you chose not to save stay in the drawing and are not autosaved; save the drawing yourself to keep them.</source>
        <translation>您选择不保存的修改仍在图纸中，自动保存不会写入它们；如需保留，请自己保存图纸。</translation>
    </message>
    <message>
        <source>Autosaving the drawing...</source>
        <translation>正在自动保存图纸…</translation>
    </message>
    <message>
        <source>Autosave keeps the repaired drawing in %1; the damaged file stays as it was.</source>
        <translation>自动保存把修复后的图纸保存在 %1；损坏的原文件保持不变。</translation>
    </message>
    <message>
        <source>%1 was changed by someone else: autosave did not write over it and keeps this drawing in %2.</source>
        <translation>%1 已被其他人修改：自动保存没有覆盖它，本图纸保存在 %2。</translation>
    </message>
    <message>
        <source>Saving the drawing...</source>
        <translation>正在保存图纸…</translation>
    </message>
</context>
<context>
    <name>MvDwgViewCtrl</name>
    <message>
        <source>Command:</source>
        <translation>命令：</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>del</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>enter</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>move</source>
        <translation>移动</translation>
    </message>
    <message>
        <source>rotate</source>
        <translation>旋转</translation>
    </message>
    <message>
        <source>scale</source>
        <translation>比例</translation>
    </message>
</context>
<context>
    <name>MvDocProperty</name>
    <message>
        <source>Reading the properties...</source>
        <translation>正在读取属性……</translation>
    </message>
    <message>
        <source>Writing the properties...</source>
        <translation>正在写入属性……</translation>
    </message>
    <message>
        <source>Open dwg file</source>
        <translation>打开DWG图纸</translation>
    </message>
    <message>
        <source>cad Files (*.dwg)</source>
        <translation>DWG图纸(*.dwg)</translation>
    </message>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>please select file in support/maps/:</source>
        <translation>请选择程序路径下support/maps下的图纸！</translation>
    </message>
    <message>
        <source>MvDocProperty</source>
        <translation>属性</translation>
    </message>
</context>
<context>
    <name>LumoStyleDlg</name>
    <message>
        <source>LumoStyleDlg</source>
        <translation>整体格式管理</translation>
    </message>
    <message>
        <source>do not delete the default style!</source>
        <translation>不允许删除默认样式！</translation>
    </message>
    <message>
        <source>note</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>the style name has existed:</source>
        <translation>样式名称已存在！</translation>
    </message>
    <message>
        <source>updating booths...</source>
        <translation>正在更新展位…</translation>
    </message>
    <message>
        <source>the style name has %1 characters, more than the %2 a drawing can keep</source>
        <translation>格式名称有 %1 个字符，超过图纸能保存的 %2 个字符</translation>
    </message>
</context>
<context>
    <name>LayerManagerDlg</name>
    <message>
        <source>can not del layer when the layer own entitis or locked or frozen!</source>
        <translation>以下情况，图层不允许删除：
        
        图层中有图形
        图层被锁定
        图层被冻结</translation>
    </message>
    <message>
        <source>color</source>
        <translation>颜色</translation>
    </message>
    <message>
        <source>error!</source>
        <translation>错误！</translation>
    </message>
    <message>
        <source>freeze</source>
        <translation>冻结</translation>
    </message>
    <message>
        <source>lock</source>
        <translation>锁定</translation>
    </message>
    <message>
        <source>name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>on</source>
        <translation>开</translation>
    </message>
    <message>
        <source>can not delete the current layer</source>
        <translation>不能删除当前图层</translation>
    </message>
    <message>
        <source>can not freeze the current layer</source>
        <translation>不能冻结当前图层</translation>
    </message>
</context>
<context>
    <name>LayerEditDlg</name>
    <message>
        <source>error!</source>
        <translation>错误！</translation>
    </message>
    <message>
        <source>the layer has existed:</source>
        <translation>图层已存在！</translation>
    </message>
    <message>
        <source>the layer name is empty!</source>
        <translation>图层名称不能为空！</translation>
    </message>
    <message>
        <source>the layer name may not contain any of these characters:</source>
        <translation>图层名称不能包含以下字符：</translation>
    </message>
    <message>
        <source>the layer name is too long!</source>
        <translation>图层名称过长！</translation>
    </message>
</context>
<context>
    <name>RenameExhNumDlg</name>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>is not exh!</source>
        <translation>没有发现展位！</translation>
    </message>
    <message>
        <source>read exh error!</source>
        <translation>读取展位位置失败！</translation>
    </message>
    <message>
        <source>warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>the exh num is repeated!</source>
        <translation>展位号不允许重复！</translation>
    </message>
    <message>
        <source>The start number must be a whole number from 0 to %1.</source>
        <translation>起始编号必须是0到%1之间的整数。</translation>
    </message>
</context>
<context>
    <name>SearchExhDlg</name>
    <message>
        <source>cn</source>
        <translation>公司名称</translation>
    </message>
    <message>
        <source>num</source>
        <translation>展位号</translation>
    </message>
    <message>
        <source>style</source>
        <translation>装修状态</translation>
    </message>
    <message>
        <source>we</source>
        <translation>场馆</translation>
    </message>
</context>
<context>
    <name>DrawSqdWidget</name>
    <message>
        <source>DrawSqdWidget</source>
        <translation>绘制水电气</translation>
    </message>
    <message>
        <source>draw sdq</source>
        <translation>绘制水电气</translation>
    </message>
    <message>
        <source>modify</source>
        <translation>维护</translation>
    </message>
    <message>
        <source>refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>The symbol file cannot be read as a drawing:
%1</source>
        <translation>符号文件无法作为图纸读取：
%1</translation>
    </message>
</context>
<context>
    <name>LoginYunDialog</name>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>user name or password error!</source>
        <translation>用户名或密码错误！</translation>
    </message>
</context>
<context>
    <name>DlgSelExHibition</name>
    <message>
        <source>Cancelled.</source>
        <translation>已取消。</translation>
    </message>
    <message>
        <source>This file name cannot be downloaded.</source>
        <translation>此文件名不能下载。</translation>
    </message>
    <message>
        <source>Open dwg file</source>
        <translation>打开DWG图纸</translation>
    </message>
    <message>
        <source>cad Files (*.dwg)</source>
        <translation>DWG图纸(*.dwg)</translation>
    </message>
    <message>
        <source>down file sucess!</source>
        <translation>图纸下载成功！</translation>
    </message>
    <message>
        <source>sucess</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>upload file sucess!</source>
        <translation>图纸上传成功！</translation>
    </message>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Pick the show to work with, then close this window.</source>
        <translation>请选择要使用的展会，然后关闭此窗口。</translation>
    </message>
</context>
<context>
    <name>OnlineBusyRow</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>%1 KB received</source>
        <translation>已接收 %1 KB</translation>
    </message>
    <message>
        <source>Waiting for the online service...</source>
        <translation>正在等待在线服务……</translation>
    </message>
</context>
<context>
    <name>DialogSearchDrawing</name>
    <message>
        <source>Show: %1</source>
        <translation>展会：%1</translation>
    </message>
    <message>
        <source>cn</source>
        <translation>公司名称</translation>
    </message>
    <message>
        <source>num</source>
        <translation>展位号</translation>
    </message>
    <message>
        <source>we</source>
        <translation>场馆</translation>
    </message>
    <message>
        <source>type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>已取消。</translation>
    </message>
    <message>
        <source>No show has been picked yet.</source>
        <translation>还没有选择展会，请先在“我的云盘”中选择展会。</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Undoing...</source>
        <translation>正在撤销…</translation>
    </message>
    <message>
        <source>Redoing...</source>
        <translation>正在重做…</translation>
    </message>
    <message>
        <source>Open dwg file</source>
        <translation>打开DWG图纸</translation>
    </message>
    <message>
        <source>Select objects:</source>
        <translation>选择对象：</translation>
    </message>
    <message>
        <source>Specify opposite corner:</source>
        <translation>指定对角点：</translation>
    </message>
    <message>
        <source>*Invalid selection*</source>
        <translation>*选择无效*</translation>
    </message>
    <message>
        <source>Invalid option keyword.</source>
        <translation>选项关键字无效。</translation>
    </message>
    <message>
        <source>Press ESC or ENTER to exit.</source>
        <translation>按 ESC 或 ENTER 键退出。</translation>
    </message>
    <message>
        <source>cad Files (*.dwg)</source>
        <translation>DWG图纸(*.dwg)</translation>
    </message>
    <message>
        <source>save file error!</source>
        <translation>保存文件失败！</translation>
    </message>
    <message>
        <source>select path to save</source>
        <translation>请选择保存路径</translation>
    </message>
    <message>
        <source>no name</source>
        <translation>未命名</translation>
    </message>
    <message>
        <source>update</source>
        <translation>版本更新</translation>
    </message>
    <message>
        <source>found the last version, do you update?</source>
        <translation>发现新版本，您是否需要更新？</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>no</source>
        <translation>否</translation>
    </message>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>error!</source>
        <translation>错误！</translation>
    </message>
    <message>
        <source>warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Command:</source>
        <translation>命令：</translation>
    </message>
    <message>
        <source>Unknown command &quot;%1&quot;.</source>
        <translation>未知命令“%1”。</translation>
    </message>
    <message>
        <source>Can&apos;t repair database</source>
        <translation>无法恢复图纸</translation>
    </message>
    <message>
        <source>Unknown error occurred...</source>
        <translation>发生未知错误……</translation>
    </message>
    <message>
        <source>select point</source>
        <translation>请选择点</translation>
    </message>
    <message>
        <source>select point:</source>
        <translation>请选择一点：</translation>
    </message>
    <message>
        <source>select point or angle</source>
        <translation>请选择点或输入角度：</translation>
    </message>
    <message>
        <source>select first corner</source>
        <translation>选择第一点</translation>
    </message>
    <message>
        <source>select oppside corner or use(D) to set width height</source>
        <translation>请选择点，或按[D]输入宽、高</translation>
    </message>
    <message>
        <source>input width</source>
        <translation>输入宽</translation>
    </message>
    <message>
        <source>input height</source>
        <translation>输入高</translation>
    </message>
    <message>
        <source>input scale factor</source>
        <translation>输入比例</translation>
    </message>
    <message>
        <source>select first point!</source>
        <translation>请选择第一点！</translation>
    </message>
    <message>
        <source>select second point!</source>
        <translation>请选择第二点！</translation>
    </message>
    <message>
        <source>select dim style: </source>
        <translation>请选择标注样式</translation>
    </message>
    <message>
        <source>please select [d&#x9;delete old/c&#x9;copy]</source>
        <translation>请选择：[d        删除旧图形/c        保留旧图形]</translation>
    </message>
    <message>
        <source>
please select exh:</source>
        <translation>请选择展位：</translation>
    </message>
    <message>
        <source>please input columns: </source>
        <translation>请输入列：</translation>
    </message>
    <message>
        <source>exh num:</source>
        <translation>展位号</translation>
    </message>
    <message>
        <source>num</source>
        <translation>展位号</translation>
    </message>
    <message>
        <source>exh style</source>
        <translation>展位样式</translation>
    </message>
    <message>
        <source>exh-</source>
        <translation>展位-</translation>
    </message>
    <message>
        <source>cn</source>
        <translation>公司中文名</translation>
    </message>
    <message>
        <source>en</source>
        <translation>公司英文名</translation>
    </message>
    <message>
        <source>we</source>
        <translation>场馆</translation>
    </message>
    <message>
        <source>stander</source>
        <translation>标摊</translation>
    </message>
    <message>
        <source>index</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>item name</source>
        <translation>属性</translation>
    </message>
    <message>
        <source>item info</source>
        <translation>值</translation>
    </message>
    <message>
        <source>link exh</source>
        <translation>链接展位</translation>
    </message>
    <message>
        <source>songti</source>
        <translation>宋体</translation>
    </message>
    <message>
        <source>the exh num must have value!</source>
        <translation>请填写展位号！</translation>
    </message>
    <message>
        <source>the exh num is repeated!</source>
        <translation>展位号不允许重复！</translation>
    </message>
    <message>
        <source>read exh error!</source>
        <translation>读取展位位置失败！</translation>
    </message>
    <message>
        <source>is not exh!</source>
        <translation>没有发现展位！</translation>
    </message>
    <message>
        <source>all right!</source>
        <translation>恭喜您，没有发现重叠展位！</translation>
    </message>
    <message>
        <source>updating booths...</source>
        <translation>正在更新展位…</translation>
    </message>
    <message>
        <source>checking booths...</source>
        <translation>正在检查展位…</translation>
    </message>
    <message>
        <source>hiding edge marks...</source>
        <translation>正在隐藏边长标注…</translation>
    </message>
    <message>
        <source>merging booths...</source>
        <translation>正在合并展位…</translation>
    </message>
    <message>
        <source>drawing booths...</source>
        <translation>正在绘制展位…</translation>
    </message>
    <message>
        <source>reading booths...</source>
        <translation>正在读取展位…</translation>
    </message>
    <message>
        <source>checking symbols...</source>
        <translation>正在检查水电气符号…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>no booth there; pick inside a booth</source>
        <translation>此处没有展位，请在展位内点选</translation>
    </message>
    <message>
        <source>damaged outline (crosses itself or is no single polygon)</source>
        <translation>展位轮廓已损坏（自相交或不是单个多边形）</translation>
    </message>
    <message>
        <source>found the  intersect exh</source>
        <translation>发现重叠的展位：</translation>
    </message>
    <message>
        <source>all sdq right!</source>
        <translation>恭喜您，所有水电气均在展位内！</translation>
    </message>
    <message>
        <source>found the  intersect sdq</source>
        <translation>发现展位外的水电气：</translation>
    </message>
    <message>
        <source>not found sdq!</source>
        <translation>没有发现水电气符号！</translation>
    </message>
    <message>
        <source>has no info!</source>
        <translation>图纸上没有水电气！</translation>
    </message>
    <message>
        <source>LEGEND
LEGEND</source>
        <translation>图例
LEGEND</translation>
    </message>
    <message>
        <source>DESCRIPTION
DESCRIPTION</source>
        <translation>描述
DESCRIPTION</translation>
    </message>
    <message>
        <source>QTY
QTY</source>
        <translation>数量
QTY</translation>
    </message>
    <message>
        <source>copy: %1</source>
        <translation>复制：%1</translation>
    </message>
    <message>
        <source>copy: no drawing could be made</source>
        <translation>复制：无法生成图纸</translation>
    </message>
    <message>
        <source>%1 object(s) on locked layers left out.</source>
        <translation>有 %1 个对象位于锁定图层上，已略去。</translation>
    </message>
    <message>
        <source>The point is too far out (coordinates up to %1); enter another.</source>
        <translation>点的坐标超出范围（绝对值不能大于 %1），请重新输入。</translation>
    </message>
    <message>
        <source>%1-recovered-%2.dwg</source>
        <translation>%1-恢复副本-%2.dwg</translation>
    </message>
    <message>
        <source>mirroring objects...</source>
        <translation>正在镜像对象…</translation>
    </message>
    <message>
        <source>copying objects...</source>
        <translation>正在复制对象…</translation>
    </message>
    <message>
        <source>moving objects...</source>
        <translation>正在移动对象…</translation>
    </message>
    <message>
        <source>rotating objects...</source>
        <translation>正在旋转对象…</translation>
    </message>
    <message>
        <source>scaling objects...</source>
        <translation>正在缩放对象…</translation>
    </message>
    <message>
        <source>pasting objects...</source>
        <translation>正在粘贴对象…</translation>
    </message>
    <message>
        <source>erasing objects...</source>
        <translation>正在删除对象…</translation>
    </message>
</context>
<context>
    <name>GpNetRep</name>
    <message>
        <source>The transfer was cancelled.</source>
        <translation>传输已取消。</translation>
    </message>
    <message>
        <source>The online service cannot be reached.</source>
        <translation>无法连接在线服务。</translation>
    </message>
    <message>
        <source>The reply of the online service could not be read.</source>
        <translation>无法读取在线服务的回复。</translation>
    </message>
    <message>
        <source>The online service did not answer in time.</source>
        <translation>在线服务响应超时。</translation>
    </message>
    <message>
        <source>The reply is too large.</source>
        <translation>回复过大。</translation>
    </message>
    <message>
        <source>The online service answered with error %1.</source>
        <translation>在线服务返回错误 %1。</translation>
    </message>
    <message>
        <source>The connection to the online service was closed.</source>
        <translation>与在线服务的连接已中断。</translation>
    </message>
    <message>
        <source>The file could not be written.</source>
        <translation>无法写入文件。</translation>
    </message>
</context>
<context>
    <name>LumoAccessNet</name>
    <message>
        <source>The service refused the request: %1</source>
        <translation>在线服务拒绝了请求：%1</translation>
    </message>
    <message>
        <source>The reply of the service holds no list.</source>
        <translation>服务的回复中没有列表。</translation>
    </message>
    <message>
        <source>No address of the online service is set.</source>
        <translation>未设置在线服务地址。</translation>
    </message>
    <message>
        <source>The online service must be reached over HTTPS.</source>
        <translation>在线服务必须通过 HTTPS 访问。</translation>
    </message>
    <message>
        <source>The downloaded file is not a DWG drawing.</source>
        <translation>下载的文件不是DWG图纸。</translation>
    </message>
    <message>
        <source>The reply of the service is too large.</source>
        <translation>服务的回复过大。</translation>
    </message>
    <message>
        <source>The reply of the service could not be read.</source>
        <translation>无法读取服务的回复。</translation>
    </message>
    <message>
        <source>The service refused the request.</source>
        <translation>服务拒绝了请求。</translation>
    </message>
    <message>
        <source>The service sent no valid token.</source>
        <translation>服务没有返回有效的令牌。</translation>
    </message>
    <message>
        <source>This file cannot be uploaded.</source>
        <translation>无法上传此文件。</translation>
    </message>
    <message>
        <source>This file name cannot be downloaded.</source>
        <translation>无法下载此文件名。</translation>
    </message>
    <message>
        <source>The online service ended the login; please log in again.</source>
        <translation>在线服务已结束登录，请重新登录。</translation>
    </message>
</context>
<context>
    <name>OpenReport</name>
    <message>
        <source>%1 (%2)</source>
        <translation>%1（%2）</translation>
    </message>
    <message>
        <source>fonts drawn with a substitute: %1</source>
        <translation>以替代字体显示的字体：%1</translation>
    </message>
    <message>
        <source>not a DWG file</source>
        <translation>不是 DWG 图纸文件</translation>
    </message>
    <message>
        <source>unsupported version %1: drawings of R12 and earlier cannot be opened</source>
        <translation>不支持的版本 %1：无法打开 R12 及更早版本的图纸</translation>
    </message>
    <message>
        <source>unsupported version %1</source>
        <translation>不支持的版本 %1</translation>
    </message>
    <message>
        <source>the file does not exist</source>
        <translation>文件不存在</translation>
    </message>
    <message>
        <source>the file cannot be read</source>
        <translation>无法读取文件</translation>
    </message>
    <message>
        <source>the drawing is protected by a password</source>
        <translation>图纸已加密</translation>
    </message>
    <message>
        <source>damaged object map</source>
        <translation>对象映射表已损坏</translation>
    </message>
    <message>
        <source>damaged class section</source>
        <translation>类定义段已损坏</translation>
    </message>
    <message>
        <source>the drawing&apos;s tables are damaged</source>
        <translation>图纸的符号表已损坏</translation>
    </message>
    <message>
        <source>damaged file header</source>
        <translation>文件头已损坏</translation>
    </message>
    <message>
        <source>%1 objects could not be read and were left out</source>
        <translation>有 %1 个对象无法读取，已略去</translation>
    </message>
    <message>
        <source>%1 objects could not be read and are kept unchanged</source>
        <translation>有 %1 个对象无法读取，已原样保留</translation>
    </message>
    <message>
        <source>%1 objects could not be read and a save would leave them out</source>
        <translation>有 %1 个对象无法读取，保存时将略去</translation>
    </message>
    <message>
        <source>damaged parts of the file were skipped: %1</source>
        <translation>已跳过文件中损坏的部分：%1</translation>
    </message>
    <message>
        <source>the file ends early: what followed the cut is missing</source>
        <translation>文件不完整：截断处之后的内容已缺失</translation>
    </message>
    <message>
        <source>the drawing was repaired; saving asks for a new name and leaves the damaged file as it is</source>
        <translation>图纸已修复；保存时将要求输入新文件名，损坏的原文件保持不变</translation>
    </message>
    <message>
        <source>parts of the file are damaged but were read</source>
        <translation>文件有部分损坏，已尽量读取</translation>
    </message>
    <message>
        <source>the file is read-only</source>
        <translation>文件是只读的</translation>
    </message>
    <message>
        <source>the disk is read-only</source>
        <translation>磁盘是只读的</translation>
    </message>
    <message>
        <source>no permission to write there</source>
        <translation>没有权限写入该位置</translation>
    </message>
    <message>
        <source>the file is larger than allowed</source>
        <translation>文件超过了允许的大小</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>磁盘已满</translation>
    </message>
    <message>
        <source>the folder does not exist</source>
        <translation>文件夹不存在</translation>
    </message>
    <message>
        <source>the file name is too long</source>
        <translation>文件名太长</translation>
    </message>
    <message>
        <source>too many symbolic links</source>
        <translation>符号链接过多</translation>
    </message>
    <message>
        <source>a folder has that name</source>
        <translation>已有同名的文件夹</translation>
    </message>
    <message>
        <source>the file could not be written: %1</source>
        <translation>无法写入文件：%1</translation>
    </message>
    <message>
        <source> and %1 more kinds</source>
        <translation>，另有 %1 种</translation>
    </message>
    <message>
        <source>a save would leave out %1 objects of this drawing: %2</source>
        <translation>保存时将略去此图的 %1 个对象：%2</translation>
    </message>
    <message>
        <source>shapes drawn without their shape file: %1</source>
        <translation>缺少形文件，其形未画出：%1</translation>
    </message>
    <message>
        <source>object %1 (%2) holds a text of %3 characters under &quot;%4&quot;, more than the %5 a drawing file can keep; shorten it and save again</source>
        <translation>对象 %1（%2）的“%4”中有 %3 个字符的文字，超过图纸文件能保存的 %5 个字符；请缩短后再保存</translation>
    </message>
    <message>
        <source>the drawing holds a text of %1 characters, more than a drawing file can keep</source>
        <translation>图纸中有一段 %1 个字符的文字，超过图纸文件能保存的长度</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>无法打开此文件</translation>
    </message>
    <message>
        <source>the file could not be written</source>
        <translation>无法写入文件</translation>
    </message>
    <message>
        <source>the drawing is too large to be saved in one file</source>
        <translation>图纸过大，无法保存为一个文件</translation>
    </message>
</context>
<context>
    <name>EntityProperty</name>
    <message>
        <source>%1: &quot;%2&quot; is not a number above zero</source>
        <translation>%1：“%2”不是大于零的数</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not a number</source>
        <translation>%1：“%2”不是数字</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not a line weight</source>
        <translation>%1：“%2”不是线宽</translation>
    </message>
    <message>
        <source>the drawing has no layer &quot;%1&quot;</source>
        <translation>图纸中没有图层“%1”</translation>
    </message>
    <message>
        <source>the drawing has no linetype &quot;%1&quot;</source>
        <translation>图纸中没有线型“%1”</translation>
    </message>
    <message>
        <source>the drawing has no text style &quot;%1&quot;</source>
        <translation>图纸中没有文字样式“%1”</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not a size from 0.1 m to 1000 m</source>
        <translation>%1：“%2”不是 0.1 米到 1000 米之间的尺寸</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is higher than the booth</source>
        <translation>%1：“%2”超过了展位的尺寸</translation>
    </message>
    <message>
        <source>%1: the text has %2 characters, more than the %3 a drawing can keep</source>
        <translation>%1：文字有 %2 个字符，超过图纸能保存的 %3 个字符，未修改</translation>
    </message>
</context>
<context>
    <name>About</name>
    <message>
        <source>No key to check the installer is set, so it is not started.</source>
        <translation>未设置校验安装程序的密钥，安装程序未启动。</translation>
    </message>
    <message>
        <source>The installer could not be downloaded.</source>
        <translation>无法下载安装程序。</translation>
    </message>
    <message>
        <source>The key to check the installer is not a valid Ed25519 public key.</source>
        <translation>校验安装程序的密钥不是有效的 Ed25519 公钥。</translation>
    </message>
    <message>
        <source>The installer&apos;s signature does not verify, so it is not started.</source>
        <translation>安装程序的签名校验失败，安装程序未启动。</translation>
    </message>
    <message>
        <source>The installer could not be prepared to start.</source>
        <translation>无法准备启动安装程序。</translation>
    </message>
</context>
<context>
    <name>exhlinkbatch</name>
    <message>
        <source>Linking the booths...</source>
        <translation>正在关联展位……</translation>
    </message>
    <message>
        <source>Writing the linked booths...</source>
        <translation>正在写入关联的展位……</translation>
    </message>
    <message>
        <source>exhlinkbatch</source>
        <translation>展位批量关联</translation>
    </message>
    <message>
        <source>link</source>
        <translation>关联</translation>
    </message>
    <message>
        <source>The style &quot;%1&quot; is not in the style sheet; the booth keeps its style.</source>
        <translation>样式表中没有样式“%1”，展位保留原样式。</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>已取消。</translation>
    </message>
    <message>
        <source>%1 of %2 booths linked to exhibitors of the show.</source>
        <translation>已关联 %1 个展位（共 %2 个）。</translation>
    </message>
    <message>
        <source>The exhibitor of booth %1 has a text of %2 characters, more than the %3 a drawing can keep; the booth is not linked.</source>
        <translation>展位 %1 的展商资料中有 %2 个字符的文字，超过图纸能保存的 %3 个字符；该展位未关联。</translation>
    </message>
</context>
<context>
    <name>PrintDialog</name>
    <message>
        <source>select path to save</source>
        <translation>请选择保存路径</translation>
    </message>
    <message>
        <source>bitmap file (*.bmp)</source>
        <translation>位图文件 (*.bmp)</translation>
    </message>
    <message>
        <source>pdf file (*.pdf)</source>
        <translation>PDF文件 (*.pdf)</translation>
    </message>
</context>
<context>
    <name>FormStandStyle</name>
    <message>
        <source>Form</source>
        <translation>标摊格式</translation>
    </message>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
</context>
<context>
    <name>SdqSetDlg</name>
    <message>
        <source>old path</source>
        <translation>原路径</translation>
    </message>
    <message>
        <source>old name</source>
        <translation>原名称</translation>
    </message>
    <message>
        <source>new path</source>
        <translation>新路径</translation>
    </message>
    <message>
        <source>new name</source>
        <translation>新名称</translation>
    </message>
</context>
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>Shortcut</source>
        <comment>All other platforms</comment>
        <translation>快捷方式</translation>
    </message>
    <message>
        <source>Drive</source>
        <translation>驱动器</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
</context>
<context>
    <name>printSettingDlg</name>
    <message>
        <source>no printer is installed</source>
        <translation>没有安装打印机</translation>
    </message>
</context>
<context>
    <name>FontManager</name>
    <message>
        <source>not found</source>
        <translation>未找到</translation>
    </message>
</context>
<context>
    <name>ShapeFont</name>
    <message>
        <source>cannot be read</source>
        <translation>无法读取</translation>
    </message>
    <message>
        <source>not a shape font</source>
        <translation>不是形字体文件</translation>
    </message>
    <message>
        <source>damaged (its index is cut short)</source>
        <translation>已损坏（索引不完整）</translation>
    </message>
    <message>
        <source>damaged (its header is cut short)</source>
        <translation>已损坏（文件头不完整）</translation>
    </message>
    <message>
        <source>damaged (a shape lies outside the file)</source>
        <translation>已损坏（有字形超出文件范围）</translation>
    </message>
    <message>
        <source>holds shapes, not a font</source>
        <translation>只含形定义，不是字体</translation>
    </message>
    <message>
        <source>damaged (its height is 0)</source>
        <translation>已损坏（字高为 0）</translation>
    </message>
</context>
<context>
    <name>SysConfig</name>
    <message>
        <source>The settings file %1 is damaged and could not be kept aside; it is left as it is.</source>
        <translation>设置文件 %1 已损坏，且无法另存备份；该文件保持原样，本次设置未保存。</translation>
    </message>
    <message>
        <source>The settings file %1 was damaged: the settings that could be read are kept, the file as it was is kept as %2.</source>
        <translation>设置文件 %1 已损坏：能读出的设置已保留，损坏的原文件另存为 %2。</translation>
    </message>
</context>
<context>
    <name>LumoItemEditDlg</name>
    <message>
        <source>a line has %1 characters, more than the %2 a drawing can keep</source>
        <translation>有一行有 %1 个字符，超过图纸能保存的 %2 个字符，未保存</translation>
    </message>
</context>
<context>
    <name>PlannerError</name>
    <message>
        <source>The object is no longer in the drawing (erased or undone).</source>
        <translation>对象已不在图纸中（已删除或已撤销）。</translation>
    </message>
    <message>
        <source>The object cannot be changed this way.</source>
        <translation>无法这样修改此对象。</translation>
    </message>
    <message>
        <source>The value cannot be used here.</source>
        <translation>此处不能使用该值。</translation>
    </message>
    <message>
        <source>A file could not be read or written.</source>
        <translation>无法读写文件。</translation>
    </message>
    <message>
        <source>The operation could not be completed.</source>
        <translation>操作未能完成。</translation>
    </message>
</context>
</TS>
