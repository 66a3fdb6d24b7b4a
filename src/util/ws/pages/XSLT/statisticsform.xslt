<?xml version="1.0"?>
<!-- The statistics page of a form: its chart and the form's values. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:param name="imgfile" select="''"/>
  <xsl:param name="host" select="''"/>
  <xsl:param name="port" select="''"/>
  <xsl:param name="statistic" select="''"/>
  <!-- The drawing the page shows: its own address of the image file. -->
  <xsl:param name="drawing" select="''"/>
  <xsl:variable name="t" select="/Database/Entries/*[1]"/>
  <xsl:template match="/">
    <html><head><title>Statistics <xsl:value-of select="$t/@name"/></title>
      <link rel="stylesheet" href="/ems/Styles/ems.css"/></head>
    <body>
      <h2 id="title"><xsl:value-of select="$t/@name"/>: <span id="statistic"><xsl:value-of select="$statistic"/></span></h2>
      <img id="chart" src="/ems/{$imgfile}?drawing={$drawing}" alt="chart"/>
      <table id="values">
        <xsl:for-each select="$t/Body/Field"><tr><td><xsl:value-of select="@name"/></td><td><xsl:value-of select="."/></td></tr></xsl:for-each>
      </table>
    </body></html>
  </xsl:template>
</xsl:stylesheet>
