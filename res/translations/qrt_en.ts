<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru">
<context>
    <name>TForm1</name>
    <message>
        <source>Версия загрузчика</source>
        <translation>Loader version</translation>
    </message>
    <message>
        <source>Текущая версия</source>
        <translation>Current version</translation>
    </message>
    <message>
        <source>Загружаемая версия</source>
        <translation>Version to load</translation>
    </message>
    <message>
        <source>Загрузка</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>qrt::LoaderSession</name>
    <message>
        <source>Time out</source>
        <translation>Time out</translation>
    </message>
    <message>
        <source>This build carries a demonstration image, not the device&apos;s firmware, and works only with the simulated device (--simulate): nothing was sent to the device.</source>
        <translation>This build carries a demonstration image, not the device&apos;s firmware, and works only with the simulated device (--simulate): nothing was sent to the device.</translation>
    </message>
    <message>
        <source>НЕТ УСТРОЙСТВА</source>
        <translation>NO DEVICE</translation>
    </message>
    <message>
        <source>НЕТ СВЯЗИ</source>
        <translation>NO LINK</translation>
    </message>
    <message>
        <source>Ошибка CRC</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>ЗАГРУЗКА ЗАВЕРШЕНА</source>
        <translation>UPLOAD COMPLETE</translation>
    </message>
    <message>
        <source>Нет связи</source>
        <translation>No link</translation>
    </message>
    <message>
        <source>Ошибка версии</source>
        <translation>Version error</translation>
    </message>
    <message>
        <source>Error Write</source>
        <translation>Write error</translation>
    </message>
</context>
<context>
    <name>qrt::TForm1</name>
    <message>
        <source>Ход загрузки</source>
        <translation>Upload progress</translation>
    </message>
    <message>
        <source>Состояние</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>QRT USB Interface loader</source>
        <translation>QRT USB Interface loader</translation>
    </message>
    <message>
        <source>— имитация устройства</source>
        <translation>— simulated device</translation>
    </message>
</context>
</TS>
