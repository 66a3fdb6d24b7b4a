<?xml version="1.0"?>
<!-- The page after a bulk update with refused rows: the first refusal's text, and the
     first log line of this update. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:param name="startentry" select="''"/>
  <xsl:template match="/">
    <xsl:variable name="b" select="(//Body)[1]"/>
    <html><head><title>Bulk update</title>
      <link rel="stylesheet" href="/ems/Styles/ems.css"/></head>
    <body bgcolor="#EFEFEF">
      <h3 id="error">Some rows were not updated<xsl:if test="//Entries/*[1]/@name"> (<xsl:value-of select="//Entries/*[1]/@name"/>)</xsl:if></h3>
      <p id="description"><xsl:value-of select="$b/@statusdescription"/><xsl:value-of select="/Error/Message"/></p>
      <p id="status">Status <xsl:value-of select="$b/@status"/></p>
      <p>See the bulk update log from entry <span id="startentry"><xsl:value-of select="$startentry"/></span>.</p>
      <a href="javascript:history.back()">Back</a>
    </body></html>
  </xsl:template>
</xsl:stylesheet>
