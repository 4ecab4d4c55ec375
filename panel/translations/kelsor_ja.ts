<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>TForm1</name>
    <message>
        <source>Opens and closes the drive&apos;s door</source>
        <translation>ドライブのドアを開閉します</translation>
    </message>
</context>
</TS>
