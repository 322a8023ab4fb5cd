<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<!-- The program's few texts written in English (the platform's messages, the file dialog's
     type "All" and a date format), then Qt's own texts that its Russian catalogue leaves in
     English. Every other text is written in Russian. -->
<context>
    <name>Bitmap</name>
    <message>
        <source>Out of memory</source>
        <translation>Недостаточно памяти</translation>
    </message>
    <message>
        <source>Scan line index out of range</source>
        <translation>Номер строки изображения вне допустимых пределов</translation>
    </message>
</context>
<context>
    <name>IniFile</name>
    <message>
        <source>Unable to write to %1</source>
        <translation>Не удалось записать в %1</translation>
    </message>
</context>
<context>
    <name>IntConv</name>
    <message>
        <source>&apos;&apos;%1&apos;&apos; is not a valid integer value</source>
        <translation>&apos;&apos;%1&apos;&apos; не является допустимым целым числом</translation>
    </message>
</context>
<context>
    <name>JpegFiles</name>
    <message>
        <source>JPEG error #%1</source>
        <translation>Ошибка JPEG №%1</translation>
    </message>
</context>
<context>
    <name>OperationLayout</name>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
</context>
<context>
    <name>Paths</name>
    <message>
        <source>Unable to create directory</source>
        <translation>Не удалось создать папку</translation>
    </message>
</context>
<context>
    <name>QtDesktop</name>
    <message>
        <source>dd.MM.yyyy HH:mm</source>
        <translation>dd.MM.yyyy HH:mm</translation>
    </message>
</context>
<context>
    <name>RunJournal</name>
    <message>
        <source>Unable to create directory %1</source>
        <translation>Не удалось создать папку %1</translation>
    </message>
    <message>
        <source>Unable to create file %1: %2</source>
        <translation>Не удалось создать файл %1: %2</translation>
    </message>
    <message>
        <source>Unable to open file %1: %2</source>
        <translation>Не удалось открыть файл %1: %2</translation>
    </message>
    <message>
        <source>Unable to write to %1: %2</source>
        <translation>Не удалось записать в %1: %2</translation>
    </message>
</context>
<context>
    <name>ServiceCommands</name>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <translation>Не удалось открыть файл &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>JPEG error #%1</source>
        <translation>Ошибка JPEG №%1</translation>
    </message>
</context>
<context>
    <name>SmoothResize</name>
    <message>
        <source>Scan line index out of range</source>
        <translation>Номер строки изображения вне допустимых пределов</translation>
    </message>
</context>
<context>
    <name>Thumbnail</name>
    <message>
        <source>Scan line index out of range</source>
        <translation>Номер строки изображения вне допустимых пределов</translation>
    </message>
</context>
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Drive</source>
        <translation>Диск</translation>
    </message>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>Папка</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Неизвестно</translation>
    </message>
</context>
<context>
    <name>QGuiApplication</name>
    <message>
        <source>QT_LAYOUT_DIRECTION</source>
        <comment>Translate this string to the string &apos;LTR&apos; in left-to-right languages or to &apos;RTL&apos; in right-to-left languages (such as Hebrew and Arabic) to get proper widget layout.</comment>
        <translation>LTR</translation>
    </message>
</context>
<context>
    <name>QShortcut</name>
    <message>
        <source>Control</source>
        <translation>Ctrl</translation>
    </message>
</context>
</TS>
