<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>Bitmap</name>
    <message>
        <source>Out of memory</source>
        <translation>Out of memory</translation>
    </message>
    <message>
        <source>Scan line index out of range</source>
        <translation>Scan line index out of range</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Нет такого файла или папки:
%1</source>
        <translation>No such file or folder:
%1</translation>
    </message>
    <message>
        <source>не удалось вывести текст: %1</source>
        <translation>could not write the text: %1</translation>
    </message>
    <message>
        <source>Окно работает с одним файлом: взят первый из переданных,
%1

остальные не открыты:
%2</source>
        <translation>The window works on one file: it took the first one given,
%1

and did not open the others:
%2</translation>
    </message>
    <message>
        <source>Показать эту справку и выйти.</source>
        <translation>Show this help and exit.</translation>
    </message>
    <message>
        <source>Показать версию программы и выйти.</source>
        <translation>Show the program&apos;s version and exit.</translation>
    </message>
    <message>
        <source>файл-или-папка</source>
        <translation>file-or-folder</translation>
    </message>
    <message>
        <source>Файл, который станет опорным, или папка, в которой откроется окно выбора файла.</source>
        <translation>A file to take as the reference file, or a folder to open the file dialog in.</translation>
    </message>
    <message>
        <source>Использование: %1 [параметры] [файл-или-папка]</source>
        <translation>Usage: %1 [options] [file-or-folder]</translation>
    </message>
    <message>
        <source>Держит папку пронумерованных фотографий в порядке.</source>
        <translation>Keeps a folder of numbered photo files in order.</translation>
    </message>
    <message>
        <source>Параметры:</source>
        <translation>Options:</translation>
    </message>
    <message>
        <source>Аргументы:</source>
        <translation>Arguments:</translation>
    </message>
    <message>
        <source>Лицензия GPL-3.0-or-later: GNU GPL версии 3 или более поздней &lt;https://gnu.org/licenses/gpl.html&gt;.
Это свободная программа: её можно изменять и распространять.
Никаких гарантий в пределах, допускаемых законом.</source>
        <translation>Licence GPL-3.0-or-later: GNU GPL version 3 or later &lt;https://gnu.org/licenses/gpl.html&gt;.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.</translation>
    </message>
    <message>
        <source>Параметры программы: «%1 --help».</source>
        <translation>Try &apos;%1 --help&apos; for the options.</translation>
    </message>
    <message>
        <source>Неизвестный параметр: %1</source>
        <translation>Unknown option: %1</translation>
    </message>
</context>
<context>
    <name>ErrorReason</name>
    <message>
        <source>файл или папка не найдены</source>
        <translation>file or folder not found</translation>
    </message>
    <message>
        <source>нет доступа</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>действие запрещено для этого файла или папки</source>
        <translation>not permitted for this file or folder</translation>
    </message>
    <message>
        <source>файловая система не поддерживает это действие или такое имя файла</source>
        <translation>the file system does not support this action or such a file name</translation>
    </message>
    <message>
        <source>файловая система не поддерживает это действие</source>
        <translation>the file system does not support this action</translation>
    </message>
    <message>
        <source>файл с таким именем уже существует</source>
        <translation>a file with that name already exists</translation>
    </message>
    <message>
        <source>диск доступен только для чтения</source>
        <translation>the disk is read-only</translation>
    </message>
    <message>
        <source>на диске нет места</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>исчерпана дисковая квота</source>
        <translation>the disk quota is used up</translation>
    </message>
    <message>
        <source>файл слишком велик для этого диска</source>
        <translation>the file is too large for this disk</translation>
    </message>
    <message>
        <source>ошибка ввода-вывода</source>
        <translation>input/output error</translation>
    </message>
    <message>
        <source>слишком длинное имя</source>
        <translation>the name is too long</translation>
    </message>
    <message>
        <source>имя недопустимо на этом диске</source>
        <translation>the name is not allowed on this disk</translation>
    </message>
    <message>
        <source>нельзя переместить на другой диск</source>
        <translation>cannot move to another disk</translation>
    </message>
    <message>
        <source>файл или папка заняты</source>
        <translation>the file or folder is busy</translation>
    </message>
    <message>
        <source>файл занят выполняемой программой</source>
        <translation>the file is in use by a running program</translation>
    </message>
    <message>
        <source>часть пути не является папкой</source>
        <translation>part of the path is not a folder</translation>
    </message>
    <message>
        <source>это папка</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>папка не пуста</source>
        <translation>the folder is not empty</translation>
    </message>
    <message>
        <source>на месте папки символическая ссылка</source>
        <translation>a symbolic link stands where a folder should be</translation>
    </message>
    <message>
        <source>у файла слишком много ссылок</source>
        <translation>the file has too many links</translation>
    </message>
    <message>
        <source>диск отключён</source>
        <translation>the disk has been disconnected</translation>
    </message>
    <message>
        <source>файл или папка больше не действительны: диск переподключён</source>
        <translation>the file or folder is no longer valid: the disk was reconnected</translation>
    </message>
    <message>
        <source>недостаточно памяти</source>
        <translation>not enough memory</translation>
    </message>
    <message>
        <source>открыто слишком много файлов</source>
        <translation>too many open files</translation>
    </message>
    <message>
        <source>диск не ответил вовремя</source>
        <translation>the disk did not answer in time</translation>
    </message>
    <message>
        <source>связь с диском прервана</source>
        <translation>the connection to the disk was lost</translation>
    </message>
    <message>
        <source>файловая система диска повреждена</source>
        <translation>the disk&apos;s file system is damaged</translation>
    </message>
</context>
<context>
    <name>FolderChanges</name>
    <message>
        <source>Папка &quot;%1&quot; больше недоступна: её удалили, переименовали или подменили. Операция остановлена.</source>
        <translation>The folder &quot;%1&quot; is no longer there: it was deleted, renamed or replaced. The operation has stopped.</translation>
    </message>
    <message>
        <source>Невозможно переименовать &quot;%1&quot;: не указано новое имя.</source>
        <translation>Cannot rename &quot;%1&quot;: no new name given.</translation>
    </message>
    <message>
        <source>Невозможно переименовать &quot;%1&quot; в &quot;%2&quot;: файл может получить новое имя только в своей папке.</source>
        <translation>Cannot rename &quot;%1&quot; to &quot;%2&quot;: a file can only be renamed within its own folder.</translation>
    </message>
    <message>
        <source>Невозможно переименовать &quot;%1&quot; в &quot;%2&quot;: файл с таким именем уже существует.</source>
        <translation>Cannot rename &quot;%1&quot; to &quot;%2&quot;: a file with that name already exists.</translation>
    </message>
    <message>
        <source>Невозможно переименовать &quot;%1&quot; в &quot;%2&quot;: уже существует файл &quot;%3&quot;.</source>
        <translation>Cannot rename &quot;%1&quot; to &quot;%2&quot;: the file &quot;%3&quot; already exists.</translation>
    </message>
    <message>
        <source>Невозможно переименовать &quot;%1&quot; в &quot;%2&quot;: %3.</source>
        <translation>Cannot rename &quot;%1&quot; to &quot;%2&quot;: %3.</translation>
    </message>
    <message>
        <source>Невозможно прочитать папку &quot;%1&quot;: %2.</source>
        <translation>Cannot read the folder &quot;%1&quot;: %2.</translation>
    </message>
    <message>
        <source>Невозможно удалить &quot;%1&quot;: файл не из этой папки.</source>
        <translation>Cannot delete &quot;%1&quot;: the file is not in this folder.</translation>
    </message>
    <message>
        <source>Невозможно переместить &quot;%1&quot; в корзину: %2.</source>
        <translation>Cannot move &quot;%1&quot; to the trash: %2.</translation>
    </message>
    <message>
        <source>Невозможно удалить &quot;%1&quot;: %2.</source>
        <translation>Cannot delete &quot;%1&quot;: %2.</translation>
    </message>
    <message>
        <source>Невозможно удалить &quot;%1&quot;: шаблон указывает на другую папку.</source>
        <translation>Cannot delete &quot;%1&quot;: the pattern points to another folder.</translation>
    </message>
    <message>
        <source>Нет файлов, соответствующих шаблону &quot;%1&quot;.</source>
        <translation>No files match the pattern &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Корзина для папки &quot;%1&quot; недоступна: %2.
Файлы можно только удалить безвозвратно или оставить на месте.</source>
        <translation>The trash cannot be used for the folder &quot;%1&quot;: %2.
The files can only be deleted permanently or left where they are.</translation>
    </message>
    <message>
        <source>Операция остановлена: диск с папкой &quot;%1&quot; недоступен (%2).</source>
        <translation>The operation has stopped: the disk holding the folder &quot;%1&quot; cannot be reached (%2).</translation>
    </message>
    <message>
        <source>Операция остановлена: файл &quot;%1&quot; остался под временным именем &quot;%2&quot; (%3).</source>
        <translation>The operation has stopped: the file &quot;%1&quot; is left under the temporary name &quot;%2&quot; (%3).</translation>
    </message>
    <message>
        <source>Операция остановлена: диск потерял файл &quot;%1&quot; (%2): его нет ни под прежним, ни под новым именем.</source>
        <translation>The operation has stopped: the disk lost the file &quot;%1&quot; (%2): it is found under neither its old nor its new name.</translation>
    </message>
    <message>
        <source>Операция остановлена: диск папки &quot;%1&quot; отказал (%2) на файле &quot;%3&quot;.</source>
        <translation>The operation has stopped: the disk of the folder &quot;%1&quot; failed (%2) on the file &quot;%3&quot;.</translation>
    </message>
</context>
<context>
    <name>FolderLock</name>
    <message>
        <source>Папка &quot;%1&quot; занята: в ней сейчас идёт другая операция (в этом или другом окне программы). Ничего не изменено, повторите позже</source>
        <translation>The folder &quot;%1&quot; is busy: another operation is running in it (in this or another window of the program). Nothing was changed; try again later</translation>
    </message>
</context>
<context>
    <name>IniFile</name>
    <message>
        <source>Unable to write to %1</source>
        <translation>Unable to write to %1</translation>
    </message>
</context>
<context>
    <name>IntConv</name>
    <message>
        <source>&apos;&apos;%1&apos;&apos; is not a valid integer value</source>
        <translation>&apos;&apos;%1&apos;&apos; is not a valid integer value</translation>
    </message>
</context>
<context>
    <name>JpegFiles</name>
    <message>
        <source>JPEG error #%1</source>
        <translation>JPEG error #%1</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Режимы</source>
        <translation>Operations</translation>
    </message>
    <message>
        <source>Выполнить</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>резерв до</source>
        <translation>gap before</translation>
    </message>
    <message>
        <source>резерв после</source>
        <translation>gap after</translation>
    </message>
    <message>
        <source>Выбери действие</source>
        <translation>Choose an operation</translation>
    </message>
    <message>
        <source>Число номеров</source>
        <translation>How many</translation>
    </message>
    <message>
        <source>Оставь удаляемую часть</source>
        <translation>Leave the part to replace</translation>
    </message>
    <message>
        <source>Впиши новую часть имени</source>
        <translation>Type the new part of the name</translation>
    </message>
    <message>
        <source>фильтр</source>
        <translation>filter</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>макс. высота</source>
        <translation>max. height</translation>
    </message>
    <message>
        <source>макс. ширина</source>
        <translation>max. width</translation>
    </message>
    <message>
        <source>Изображения с миниатюрами</source>
        <translation>Pictures with thumbnails</translation>
    </message>
    <message>
        <source>Качество</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>Добавить к имени файла</source>
        <translation>Add to the file name</translation>
    </message>
    <message>
        <source>Типы файлов, образующих список</source>
        <translation>File types that make up the list</translation>
    </message>
    <message>
        <source>ВНИМАНИЕ - после работы программы
файловый менеджер может показывать
старые миниатюры изображений.
Очистите его кэш ~/.cache/thumbnails
и обновите или откройте папку еще раз.</source>
        <translation>NOTE - after a run the file manager
may still show old thumbnails of the
pictures. Clear its thumbnail cache
~/.cache/thumbnails, then reload or
open the folder again.</translation>
    </message>
    <message>
        <source>Удалять в корзину</source>
        <translation>Move deleted files to the trash</translation>
    </message>
    <message>
        <source>Показывать план перед выполнением</source>
        <translation>Show the plan before running</translation>
    </message>
    <message>
        <source>Служебное</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>Проверить серию</source>
        <translation>Check the series</translation>
    </message>
    <message>
        <source>Отменить последнее действие</source>
        <translation>Undo the last action</translation>
    </message>
    <message>
        <source>Все файлы  будут удалены</source>
        <translation>All files will be deleted</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Сначала выберите файл серии: кнопка «...» на странице «Режимы».</source>
        <translation>First choose a file of the series: the &quot;...&quot; button on the &quot;Operations&quot; page.</translation>
    </message>
    <message>
        <source>Проверка серии</source>
        <translation>Series check</translation>
    </message>
    <message>
        <source>В папке &quot;%1&quot; нет действий, которые можно отменить.</source>
        <translation>There is nothing to undo in the folder &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Отмена последнего действия</source>
        <translation>Undoing the last action</translation>
    </message>
    <message>
        <source>В папке &quot;%1&quot; нет отменённых действий, которые можно повторить.</source>
        <translation>There is no undone action to redo in the folder &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Повтор отменённого действия</source>
        <translation>Redoing the undone action</translation>
    </message>
    <message>
        <source>Завершение прерванной операции</source>
        <translation>Finishing the interrupted operation</translation>
    </message>
    <message>
        <source>Отмена прерванной операции</source>
        <translation>Undoing the interrupted operation</translation>
    </message>
    <message>
        <source>Порядок фотографий</source>
        <translation>Photo Series Order</translation>
    </message>
    <message>
        <source>Действие</source>
        <translation>Operation</translation>
    </message>
    <message>
        <source>Опорный файл</source>
        <translation>Reference file</translation>
    </message>
    <message>
        <source>Выбрать опорный файл</source>
        <translation>Choose the reference file</translation>
    </message>
    <message>
        <source>Выбрать опорный файл серии</source>
        <translation>Choose the reference file of the series</translation>
    </message>
    <message>
        <source>Подсказка к действию</source>
        <translation>Guide to the operation</translation>
    </message>
    <message>
        <source>Маска списка файлов</source>
        <translation>File list pattern</translation>
    </message>
    <message>
        <source>Файлы папки</source>
        <translation>Files of the folder</translation>
    </message>
    <message>
        <source>Наибольшая ширина миниатюры</source>
        <translation>Largest thumbnail width</translation>
    </message>
    <message>
        <source>Наибольшая высота миниатюры</source>
        <translation>Largest thumbnail height</translation>
    </message>
    <message>
        <source>Предупреждение</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Папка опорного файла</source>
        <translation>Folder of the reference file</translation>
    </message>
    <message>
        <source>Миниатюра опорного файла</source>
        <translation>Thumbnail of the reference file</translation>
    </message>
    <message>
        <source>Сделать миниатюру опорного файла по настройкам</source>
        <translation>Make a thumbnail of the reference file with the settings</translation>
    </message>
    <message>
        <source>Прочитать опорный файл</source>
        <translation>Read the reference file</translation>
    </message>
    <message>
        <source>Прочитать и раскодировать опорный файл один раз</source>
        <translation>Read and decode the reference file once</translation>
    </message>
    <message>
        <source>Преобразовать (не действует)</source>
        <translation>Convert (does nothing)</translation>
    </message>
    <message>
        <source>Эта кнопка ничего не делает</source>
        <translation>This button does nothing</translation>
    </message>
    <message>
        <source>Сохранить (не действует)</source>
        <translation>Save (does nothing)</translation>
    </message>
    <message>
        <source>Показать только миниатюры</source>
        <translation>Show thumbnails only</translation>
    </message>
    <message>
        <source>Показать в списке только файлы с меткой миниатюры</source>
        <translation>List only the files with the thumbnail suffix</translation>
    </message>
    <message>
        <source>Проверить нумерацию серии опорного файла и показать отчёт</source>
        <translation>Check the numbering of the reference file&apos;s series and show a report</translation>
    </message>
    <message>
        <source>Вернуть папку к состоянию до последнего действия (Ctrl+Z); Ctrl+Shift+Z повторяет</source>
        <translation>Bring the folder back to where it was before the last action (Ctrl+Z); Ctrl+Shift+Z redoes it</translation>
    </message>
</context>
<context>
    <name>OperationLayout</name>
    <message>
        <source> 1 - Выбери имя файла в нужной папке: нажми &quot;...&quot;
 2 - Нажми &quot;Выполнить&quot;.

Программа проверит нумерацию файлов и
в окошке с номером 3 будет имя
последнего файла в непрерывной
последовательности</source>
        <translation> 1 - Choose a file in its folder: press &quot;...&quot;
 2 - Press &quot;Run&quot;.

The program checks the numbering and
box 3 then shows the name of the last
file of the unbroken sequence</translation>
    </message>
    <message>
        <source> 1 - Выбери файл в нужной папке: нажми &quot;...&quot;
 2 - Оставь удаляемую часть имени
 3 - Впиши новую часть имени
 4 - Нажми &quot;Выполнить&quot;</source>
        <translation> 1 - Choose a file in its folder: press &quot;...&quot;
 2 - Leave the part of the name to replace
 3 - Type the new part of the name
 4 - Press &quot;Run&quot;</translation>
    </message>
    <message>
        <source>Все файлы с выбранным именем будут переименованы, независимо от расширения.</source>
        <translation>All files with the chosen name will be renamed, whatever their extension.</translation>
    </message>
    <message>
        <source> 1 - Выбери опорный файл: нажми &quot;...&quot;
   - Укажи где резервировать до или после опорного файла
   - Укажи сколько номеров надо зарезервировать
 2 - Оставь часть имени до нумерации файла
 3 - Нажми &quot;Выполнить&quot;

Нумерация файлов будет изменена</source>
        <translation> 1 - Choose the reference file: press &quot;...&quot;
   - Say whether to reserve before or after it
   - Say how many numbers to reserve
 2 - Leave the part of the name before the number
 3 - Press &quot;Run&quot;

The files will be renumbered</translation>
    </message>
    <message>
        <source> 1 - Выбери файл в нужной папке: нажми &quot;...&quot;
 2 - Оставь часть имени до нумерации файла
 3 - Нажми &quot;Выполнить&quot;</source>
        <translation> 1 - Choose a file in its folder: press &quot;...&quot;
 2 - Leave the part of the name before the number
 3 - Press &quot;Run&quot;</translation>
    </message>
    <message>
        <source>Все файлы с выбранным именем будут упорядочены, независимо от расширения.</source>
        <translation>All files with the chosen name will be numbered without gaps, whatever their extension.</translation>
    </message>
    <message>
        <source> 1 - Выбери файл в нужной папке: нажми &quot;...&quot;
 2 - Задай новое имя до нумерации файла
 имя должно начинаться так, чтобы оно было первым в списке
 потом можно будет переименовать
 3 - Нажми &quot;Выполнить&quot;</source>
        <translation> 1 - Choose a file in its folder: press &quot;...&quot;
 2 - Give the new name before the number
   it must sort first in the list;
   it can be renamed afterwards
 3 - Press &quot;Run&quot;</translation>
    </message>
    <message>
        <source>Все!!! файлы *.jpg будут перенумерованы и для них будут созданы миниатюры</source>
        <translation>ALL *.jpg files will be renumbered and get thumbnails</translation>
    </message>
    <message>
        <source> 1 - Выбери файл в нужной папке: нажми &quot;...&quot;
 2 - Оставь общую часть имени для удаляемых файлов
 3 - Нажми &quot;Выполнить&quot;</source>
        <translation> 1 - Choose a file in its folder: press &quot;...&quot;
 2 - Leave the name part the files share
 3 - Press &quot;Run&quot;</translation>
    </message>
    <message>
        <source>Оставь часть имени до нумерации файла</source>
        <translation>Leave the part of the name before the number</translation>
    </message>
    <message>
        <source>Оставь удаляемую часть имени</source>
        <translation>Leave the part of the name to replace</translation>
    </message>
    <message>
        <source>Задай имя до нумерации файла</source>
        <translation>Give the name before the number</translation>
    </message>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
    <message>
        <source>иконки</source>
        <translation>thumbnails</translation>
    </message>
</context>
<context>
    <name>OperationRun</name>
    <message>
        <source>Папка не выбрана. Файлы не удалены.</source>
        <translation>No folder chosen. No files were deleted.</translation>
    </message>
    <message>
        <source>Папка &quot;%1&quot; не найдена. Файлы не удалены.</source>
        <translation>The folder &quot;%1&quot; was not found. No files were deleted.</translation>
    </message>
    <message>
        <source>Имя файлов не может содержать символ &quot;%1&quot;. Файлы не удалены.</source>
        <translation>File names cannot contain the character &quot;%1&quot;. No files were deleted.</translation>
    </message>
    <message>
        <source>Имя файлов не может содержать символ &quot;%1&quot;. Файлы не переименованы.</source>
        <translation>File names cannot contain the character &quot;%1&quot;. No files were renamed.</translation>
    </message>
    <message>
        <source>Журнал операции не записан (%1): отменить её будет нельзя.</source>
        <translation>The operation&apos;s journal was not written (%1): it cannot be undone.</translation>
    </message>
    <message>
        <source>Метка миниатюры &quot;%1&quot; не годится: миниатюра заменила бы другой файл. Миниатюры не созданы</source>
        <translation>The thumbnail suffix &quot;%1&quot; cannot be used: a thumbnail would replace another file. No thumbnails were made</translation>
    </message>
    <message>
        <source>Создание миниатюр остановлено: обработано %1 из %2 изображений, готовые миниатюры сохранены</source>
        <translation>Making thumbnails stopped: %1 of %2 pictures done, the thumbnails made so far are kept</translation>
    </message>
</context>
<context>
    <name>Operations</name>
    <message>
        <source>проверить последовательность</source>
        <translation>check the numbering</translation>
    </message>
    <message>
        <source>переименовать файлы</source>
        <translation>rename files</translation>
    </message>
    <message>
        <source>резервировать номера файлов</source>
        <translation>reserve file numbers</translation>
    </message>
    <message>
        <source>упорядочить</source>
        <translation>close the gaps</translation>
    </message>
    <message>
        <source>создать миниатюры</source>
        <translation>make thumbnails</translation>
    </message>
    <message>
        <source>удалить миниатюры</source>
        <translation>delete thumbnails</translation>
    </message>
    <message>
        <source>удалить группу файлов</source>
        <translation>delete a group of files</translation>
    </message>
</context>
<context>
    <name>OutputFile</name>
    <message>
        <source>Невозможно создать файл &quot;%1&quot;: %2.</source>
        <translation>Cannot create the file &quot;%1&quot;: %2.</translation>
    </message>
    <message>
        <source>Невозможно записать файл &quot;%1&quot;: %2.</source>
        <translation>Cannot write the file &quot;%1&quot;: %2.</translation>
    </message>
</context>
<context>
    <name>Paths</name>
    <message>
        <source>Unable to create directory</source>
        <translation>Unable to create directory</translation>
    </message>
</context>
<context>
    <name>QtDesktop</name>
    <message>
        <source>1 023,99 КБ</source>
        <translation>1,023.99 KB</translation>
    </message>
    <message>
        <source>1 023 байта</source>
        <translation>1,023 bytes</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Изображение JPEG</source>
        <translation>JPEG image</translation>
    </message>
    <message>
        <source>Текстовый документ</source>
        <translation>plain text document</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>28.12.2026 20:58</source>
        <translation>2026-12-28 20:58</translation>
    </message>
    <message>
        <source>Дата изменения</source>
        <translation>Date Modified</translation>
    </message>
    <message numerus="yes">
        <source>%n объект</source>
        <translation>
            <numerusform>%n item</numerusform>
            <numerusform>%n items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n объекта</source>
        <translation>
            <numerusform>%n item</numerusform>
            <numerusform>%n items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n объектов</source>
        <translation>
            <numerusform>%n item</numerusform>
            <numerusform>%n items</numerusform>
        </translation>
    </message>
    <message>
        <source>Переместить в корзину %1?</source>
        <translation>Move %1 to the trash?</translation>
    </message>
    <message>
        <source>Удалить безвозвратно %1?</source>
        <translation>Delete %1 permanently?</translation>
    </message>
    <message>
        <source>Папка: %1</source>
        <translation>Folder: %1</translation>
    </message>
    <message>
        <source>  (папка со всем содержимым)</source>
        <translation>  (folder with all its contents)</translation>
    </message>
    <message>
        <source>… и ещё %1</source>
        <translation>… and %1 more</translation>
    </message>
    <message numerus="yes">
        <source>%Ln байта</source>
        <translation>
            <numerusform>%Ln byte</numerusform>
            <numerusform>%Ln bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln байт</source>
        <translation>
            <numerusform>%Ln byte</numerusform>
            <numerusform>%Ln bytes</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 КБ</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <source>%1 МБ</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>%1 ГБ</source>
        <translation>%1 GB</translation>
    </message>
    <message>
        <source>%1 ТБ</source>
        <translation>%1 TB</translation>
    </message>
    <message>
        <source>%1 ПБ</source>
        <translation>%1 PB</translation>
    </message>
    <message>
        <source>%1 ЭБ</source>
        <translation>%1 EB</translation>
    </message>
    <message>
        <source>dd.MM.yyyy HH:mm</source>
        <translation>yyyy-MM-dd HH:mm</translation>
    </message>
    <message>
        <source>Удалить безвозвратно</source>
        <translation>Delete permanently</translation>
    </message>
    <message>
        <source>Оставить файлы</source>
        <translation>Keep the files</translation>
    </message>
</context>
<context>
    <name>ReportDialog</name>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>RunDialogs</name>
    <message>
        <source>Выполнить</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Завершить</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>Отменить сделанное</source>
        <translation>Undo what was done</translation>
    </message>
    <message>
        <source>Оставить как есть</source>
        <translation>Leave as it is</translation>
    </message>
</context>
<context>
    <name>RunJournal</name>
    <message>
        <source>Unable to create directory %1</source>
        <translation>Unable to create directory %1</translation>
    </message>
    <message>
        <source>Unable to create file %1: %2</source>
        <translation>Unable to create file %1: %2</translation>
    </message>
    <message>
        <source>Unable to open file %1: %2</source>
        <translation>Unable to open file %1: %2</translation>
    </message>
    <message>
        <source>Unable to write to %1: %2</source>
        <translation>Unable to write to %1: %2</translation>
    </message>
    <message>
        <source>Журнал операции &quot;%1&quot; не удалось дописать (%2). Операция остановлена, папка переименована лишь частично. При следующем запуске программа предложит завершить операцию или отменить сделанное</source>
        <translation>The operation&apos;s journal &quot;%1&quot; could not be written to (%2). The operation has stopped with the folder only partly renamed. At the next start the program will offer to finish the operation or undo what was done</translation>
    </message>
    <message>
        <source>на диске нет места</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>Папка журналов &quot;%1&quot; — символическая ссылка: программа не ведёт журналы через ссылку, поэтому отмена и восстановление после сбоя недоступны</source>
        <translation>The journal folder &quot;%1&quot; is a symbolic link: the program keeps no journals through a link, so undo and crash recovery are not available</translation>
    </message>
    <message>
        <source>Журнал операции &quot;%1&quot; занят: его ведёт операция в другом окне программы. Ничего не изменено, повторите позже</source>
        <translation>The operation&apos;s journal &quot;%1&quot; is busy: an operation in another window of the program is keeping it. Nothing was changed; try again later</translation>
    </message>
    <message>
        <source>Папку журналов &quot;%1&quot; не удаётся прочитать (%2): журналы операций в ней программе не видны</source>
        <translation>The journal folder &quot;%1&quot; cannot be read (%2): the program cannot see the operations&apos; journals in it</translation>
    </message>
</context>
<context>
    <name>RunPlan</name>
    <message>
        <source>файл с таким именем уже существует</source>
        <translation>a file with that name already exists</translation>
    </message>
    <message>
        <source>не указано новое имя</source>
        <translation>no new name given</translation>
    </message>
    <message>
        <source>файл или папка не найдены</source>
        <translation>file or folder not found</translation>
    </message>
    <message>
        <source>Метка миниатюры &quot;%1&quot; не годится</source>
        <translation>The thumbnail suffix &quot;%1&quot; cannot be used</translation>
    </message>
</context>
<context>
    <name>RunProgress</name>
    <message>
        <source>Перенумерация файлов</source>
        <translation>Renumbering files</translation>
    </message>
    <message>
        <source>Создание миниатюр</source>
        <translation>Making thumbnails</translation>
    </message>
    <message>
        <source>%1 из %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>RunRecord</name>
    <message>
        <source>прежний файл с этим именем не удалось переместить в корзину</source>
        <translation>the earlier file of that name could not be moved to the trash</translation>
    </message>
</context>
<context>
    <name>RunReport</name>
    <message>
        <source>Отчёт о выполнении</source>
        <translation>Run report</translation>
    </message>
    <message>
        <source>Переименовано: %1</source>
        <translation>Renamed: %1</translation>
    </message>
    <message>
        <source>Отказано: %1</source>
        <translation>Refused: %1</translation>
    </message>
    <message>
        <source>Миниатюр создано: %1</source>
        <translation>Thumbnails made: %1</translation>
    </message>
    <message>
        <source>Изображений без миниатюры: %1 (%2)</source>
        <translation>Pictures without a thumbnail: %1 (%2)</translation>
    </message>
    <message>
        <source>Сообщений: %1</source>
        <translation>Messages: %1</translation>
    </message>
    <message>
        <source>Выполнение прервано ошибкой.</source>
        <translation>The run was stopped by an error.</translation>
    </message>
    <message>
        <source>Без миниатюры &quot;%1&quot;: %2</source>
        <translation>No thumbnail for &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source> после %1 запросов на переименование и %2 миниатюр</source>
        <translation> (rename requests made: %1, thumbnails made: %2)</translation>
    </message>
    <message>
        <source>Выполнение остановлено%1: %2</source>
        <translation>The run stopped%1: %2</translation>
    </message>
    <message>
        <source>План выполнения</source>
        <translation>Run plan</translation>
    </message>
    <message>
        <source>%1 → %2   [отказ: %3]</source>
        <translation>%1 → %2   [refused: %3]</translation>
    </message>
    <message>
        <source>%1 → %2   [без изменений]</source>
        <translation>%1 → %2   [unchanged]</translation>
    </message>
    <message>
        <source>миниатюра %1</source>
        <translation>thumbnail %1</translation>
    </message>
    <message>
        <source>Папка: %1</source>
        <translation>Folder: %1</translation>
    </message>
    <message>
        <source>отказов: %1</source>
        <translation>refused: %1</translation>
    </message>
    <message>
        <source>без изменений: %1</source>
        <translation>unchanged: %1</translation>
    </message>
    <message>
        <source>Переименований: %1</source>
        <translation>Renames: %1</translation>
    </message>
    <message>
        <source>Миниатюр будет создано: %1</source>
        <translation>Thumbnails to make: %1</translation>
    </message>
    <message>
        <source>Ничего не будет изменено.</source>
        <translation>Nothing will be changed.</translation>
    </message>
    <message>
        <source>Выполнение остановится с ошибкой: %1</source>
        <translation>The run will stop with an error: %1</translation>
    </message>
    <message>
        <source>Ничего не изменено.</source>
        <translation>Nothing was changed.</translation>
    </message>
    <message>
        <source>Миниатюр перемещено в корзину: %1</source>
        <translation>Thumbnails moved to the trash: %1</translation>
    </message>
    <message>
        <source>Миниатюр возвращено из корзины: %1</source>
        <translation>Thumbnails restored from the trash: %1</translation>
    </message>
    <message>
        <source>… и ещё сообщений: %1</source>
        <translation>… and %1 more messages</translation>
    </message>
    <message>
        <source>Действие выполнено.</source>
        <translation>Done.</translation>
    </message>
</context>
<context>
    <name>RunUndo</name>
    <message>
        <source>Папка &quot;%1&quot; уже не та, в которой шла операция (её заменили или диск подключён заново). Ничего не изменено.</source>
        <translation>The folder &quot;%1&quot; is not the one the operation ran in (it was replaced, or the disk was mounted again). Nothing was changed.</translation>
    </message>
    <message>
        <source>Папки &quot;%1&quot;, в которой шла операция, больше нет. Ничего не изменено.</source>
        <translation>The folder &quot;%1&quot; that the operation ran in no longer exists. Nothing was changed.</translation>
    </message>
    <message>
        <source>Файла &quot;%1&quot; нет там, где его оставила операция.</source>
        <translation>The file &quot;%1&quot; is not where the operation left it.</translation>
    </message>
    <message>
        <source>Невозможно вернуть &quot;%1&quot; имя &quot;%2&quot;: %3.</source>
        <translation>Cannot give &quot;%1&quot; back the name &quot;%2&quot;: %3.</translation>
    </message>
    <message>
        <source>Файл &quot;%1&quot; изменён после операции и оставлен на месте.</source>
        <translation>The file &quot;%1&quot; was changed after the operation and is left in place.</translation>
    </message>
    <message>
        <source>Миниатюру &quot;%1&quot; не удалось переместить в корзину.</source>
        <translation>The thumbnail &quot;%1&quot; could not be moved to the trash.</translation>
    </message>
    <message>
        <source>Файл &quot;%1&quot; не возвращён: журнал указывает не в корзину.</source>
        <translation>The file &quot;%1&quot; was not restored: the journal does not point into the trash.</translation>
    </message>
    <message>
        <source>Миниатюры &quot;%1&quot; больше нет в корзине.</source>
        <translation>The thumbnail &quot;%1&quot; is no longer in the trash.</translation>
    </message>
    <message>
        <source>Миниатюра &quot;%1&quot; не возвращена из корзины: файл с таким именем уже существует.</source>
        <translation>The thumbnail &quot;%1&quot; was not restored from the trash: a file with that name already exists.</translation>
    </message>
    <message>
        <source>Миниатюру &quot;%1&quot; не удалось вернуть из корзины.</source>
        <translation>The thumbnail &quot;%1&quot; could not be restored from the trash.</translation>
    </message>
    <message>
        <source>Миниатюра &quot;%1&quot; была записана поверх прежнего файла: он не восстановлен.</source>
        <translation>The thumbnail &quot;%1&quot; was written over an earlier file: that file is not restored.</translation>
    </message>
    <message>
        <source>Отмена не выполнена: ничего не изменено.</source>
        <translation>The undo was not carried out: nothing was changed.</translation>
    </message>
    <message>
        <source>Журнал операции повреждён: метка или тип миниатюр не годятся для имени файла. Ничего не изменено.</source>
        <translation>The operation&apos;s journal is damaged: its thumbnail suffix or type cannot make a file name. Nothing was changed.</translation>
    </message>
    <message>
        <source>Журнал отменяемой операции не найден: возвращены только имена файлов.</source>
        <translation>The journal of the undone operation was not found: only the file names were restored.</translation>
    </message>
    <message>
        <source>операция</source>
        <translation>operation</translation>
    </message>
    <message>
        <source>отменить сделанное</source>
        <translation>undo what was done</translation>
    </message>
    <message>
        <source>отменить последнее действие</source>
        <translation>undo the last action</translation>
    </message>
    <message>
        <source>повторить отменённое действие</source>
        <translation>redo the undone action</translation>
    </message>
    <message>
        <source>Журнал операции не читается. Ничего не изменено.</source>
        <translation>The operation&apos;s journal cannot be read. Nothing was changed.</translation>
    </message>
    <message>
        <source>Файл &quot;%1&quot; изменился после сбоя и не переименован.</source>
        <translation>The file &quot;%1&quot; changed after the crash and was not renamed.</translation>
    </message>
    <message>
        <source>сделано переименований %1 из %2</source>
        <translation>%1 of %2 renames done</translation>
    </message>
    <message>
        <source>, создано миниатюр %1</source>
        <translation>, %1 thumbnails made</translation>
    </message>
    <message>
        <source>Файлы &quot;%1&quot; и &quot;%2&quot; ничем не различить (одинаковы размер, начало и конец): какой из них какой, не узнать.</source>
        <translation>The files &quot;%1&quot; and &quot;%2&quot; cannot be told apart (same size, same start and end): there is no knowing which is which.</translation>
    </message>
    <message>
        <source>Операция «%1» в папке &quot;%2&quot; не была завершена: %3.

</source>
        <translation>The operation &quot;%1&quot; in the folder &quot;%2&quot; was not finished: %3.

</translation>
    </message>
    <message>
        <source>Что сделать с папкой?</source>
        <translation>What should be done with the folder?</translation>
    </message>
    <message>
        <source>Завершить её, отменить сделанное или оставить папку как есть?</source>
        <translation>Finish it, undo what was done, or leave the folder as it is?</translation>
    </message>
    <message>
        <source>Завершить повтор (папка станет как после операции)</source>
        <translation>Finish the redo (the folder as after the operation)</translation>
    </message>
    <message>
        <source>Отменить повтор (папка станет как до операции)</source>
        <translation>Undo the redo (the folder as before the operation)</translation>
    </message>
    <message>
        <source>Завершить отмену (папка станет как до операции)</source>
        <translation>Finish the undo (the folder as before the operation)</translation>
    </message>
    <message>
        <source>Вернуть отменённое (папка станет как в момент сбоя)</source>
        <translation>Give back what was undone (the folder as at the crash)</translation>
    </message>
    <message>
        <source>Вернуть отменённое (папка станет как после операции)</source>
        <translation>Give back what was undone (the folder as after the operation)</translation>
    </message>
    <message>
        <source>Папка &quot;%1&quot; — другая, не та, в которой шла операция: в ней нет ни одного из файлов, которые там оставила операция. Ничего не изменено.</source>
        <translation>The folder &quot;%1&quot; is another one, not the folder the operation ran in: it holds none of the files the operation left there. Nothing was changed.</translation>
    </message>
</context>
<context>
    <name>SeriesAudit</name>
    <message>
        <source>Папка «%1» не найдена. Выберите файл серии.
</source>
        <translation>The folder &quot;%1&quot; was not found. Choose a file of the series.
</translation>
    </message>
    <message>
        <source>Серия «%1» в папке %2
</source>
        <translation>Series &quot;%1&quot; in the folder %2
</translation>
    </message>
    <message>
        <source>Файлов серии: %1, из них изображений: %2.
</source>
        <translation>Files in the series: %1, pictures among them: %2.
</translation>
    </message>
    <message>
        <source>
Замечаний нет: серия в порядке.
</source>
        <translation>
Nothing to report: the series is in order.
</translation>
    </message>
    <message>
        <source>Пропуски в нумерации</source>
        <translation>Gaps in the numbering</translation>
    </message>
    <message>
        <source>Номера, занятые несколькими изображениями</source>
        <translation>Numbers taken by more than one picture</translation>
    </message>
    <message>
        <source>Миниатюры без изображения</source>
        <translation>Thumbnails without a picture</translation>
    </message>
    <message>
        <source>Изображения больше пределов, у которых нет миниатюры</source>
        <translation>Pictures over the limits that have no thumbnail</translation>
    </message>
    <message>
        <source>Сопутствующие файлы без изображения</source>
        <translation>Companion files without a picture</translation>
    </message>
    <message>
        <source>Имена без читаемого трёхзначного номера</source>
        <translation>Names without a readable three-digit number</translation>
    </message>
</context>
<context>
    <name>ServiceCommands</name>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <translation>Cannot open file &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>JPEG error #%1</source>
        <translation>JPEG error #%1</translation>
    </message>
</context>
<context>
    <name>SettingsFile</name>
    <message>
        <source>Файл настроек &quot;%1&quot; больше 1 МБ и не прочитан: действуют настройки по умолчанию, при выходе он будет записан заново</source>
        <translation>The settings file &quot;%1&quot; is larger than 1 MB and was not read: the default settings apply, and it will be written afresh on exit</translation>
    </message>
</context>
<context>
    <name>SmoothResize</name>
    <message>
        <source>Scan line index out of range</source>
        <translation>Scan line index out of range</translation>
    </message>
</context>
<context>
    <name>Thumbnail</name>
    <message>
        <source>Миниатюра &quot;%1&quot; заменила бы само изображение. Измените метку миниатюры</source>
        <translation>The thumbnail &quot;%1&quot; would replace the picture itself. Change the thumbnail suffix</translation>
    </message>
    <message>
        <source>Scan line index out of range</source>
        <translation>Scan line index out of range</translation>
    </message>
</context>
<context>
    <name>ThumbnailDecoder</name>
    <message>
        <source>цвета записаны в CMYK или YCCK, такие файлы не читаются</source>
        <translation>its colours are stored as CMYK or YCCK, which cannot be read</translation>
    </message>
    <message>
        <source>12-битный JPEG, такие файлы не читаются</source>
        <translation>a 12-bit JPEG, which cannot be read</translation>
    </message>
    <message>
        <source>изображение слишком велико</source>
        <translation>the picture is too large</translation>
    </message>
    <message>
        <source>файл слишком велик для снимка</source>
        <translation>the file is too large for a photo</translation>
    </message>
    <message>
        <source>в файле слишком много проходов (сканов): его разбор занял бы слишком долго</source>
        <translation>the file has too many scans: decoding it would take too long</translation>
    </message>
    <message>
        <source>файл не читается как JPEG</source>
        <translation>the file cannot be read as a JPEG</translation>
    </message>
</context>
<context>
    <name>ThumbnailPass</name>
    <message>
        <source>Миниатюра &quot;%1&quot; лежала бы вне папки &quot;%2&quot; и не записана.</source>
        <translation>The thumbnail &quot;%1&quot; would lie outside the folder &quot;%2&quot; and was not written.</translation>
    </message>
</context>
<context>
    <name>Trash</name>
    <message>
        <source>диск с папкой &quot;%1&quot; доступен только для чтения</source>
        <translation>the disk holding the folder &quot;%1&quot; is read-only</translation>
    </message>
    <message>
        <source>нет доступа к папке &quot;%1&quot;</source>
        <translation>no access to the folder &quot;%1&quot;</translation>
    </message>
    <message>
        <source>&quot;%1&quot; — символическая ссылка, а не папка</source>
        <translation>&quot;%1&quot; is a symbolic link, not a folder</translation>
    </message>
    <message>
        <source>&quot;%1&quot; — не папка</source>
        <translation>&quot;%1&quot; is not a folder</translation>
    </message>
    <message>
        <source>папка &quot;%1&quot; принадлежит другому пользователю</source>
        <translation>the folder &quot;%1&quot; belongs to another user</translation>
    </message>
    <message>
        <source>&quot;%1&quot; — ссылка в никуда</source>
        <translation>&quot;%1&quot; is a dangling link</translation>
    </message>
    <message>
        <source>&quot;%1&quot; ведёт на другой диск</source>
        <translation>&quot;%1&quot; leads to another disk</translation>
    </message>
    <message>
        <source>папку &quot;%1&quot; негде создать</source>
        <translation>there is nowhere to create the folder &quot;%1&quot;</translation>
    </message>
    <message>
        <source>&quot;%1&quot; — символическая ссылка</source>
        <translation>&quot;%1&quot; is a symbolic link</translation>
    </message>
    <message>
        <source>у папки &quot;%1&quot; нет липкого бита</source>
        <translation>the folder &quot;%1&quot; lacks the sticky bit</translation>
    </message>
    <message>
        <source>корзина &quot;%1&quot; на другом диске</source>
        <translation>the trash &quot;%1&quot; is on another disk</translation>
    </message>
</context>
<context>
    <name>WholeFile</name>
    <message>
        <source>символическая ссылка</source>
        <translation>a symbolic link</translation>
    </message>
    <message>
        <source>особый файл</source>
        <translation>a special file</translation>
    </message>
    <message>
        <source>Миниатюра &quot;%1&quot; не записана: на её месте %2, а заменяется только обычный файл</source>
        <translation>The thumbnail &quot;%1&quot; was not written: %2 stands in its place, and only a plain file is replaced</translation>
    </message>
</context>
</TS>
